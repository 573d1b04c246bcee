#pragma once
// Sizes given on the command line.

#include <cstddef>
#include <string>

namespace tarnel::sim::server {

// A whole number of bytes, or of KiB, MiB or GiB with K, M or G after it
// (either case): "4096", "64K", "256M", "1G". False for anything else, and
// for a size that does not fit in a size_t.
bool byteSize(std::string text, std::size_t& out);

}  // namespace tarnel::sim::server
