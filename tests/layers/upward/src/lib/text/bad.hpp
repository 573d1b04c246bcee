#pragma once
// A platform layer that includes a subsystem above it.
#include "render/road.hpp"
