#pragma once
#include "lib/text/bad.hpp"
