#include "render/road.hpp"
#include "render/columns.hpp"
