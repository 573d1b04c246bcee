#pragma once
// A header render keeps to itself.
