#include "render/columns.hpp"
#include "render/road.hpp"
