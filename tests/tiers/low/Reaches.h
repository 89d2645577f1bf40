// A lower tier that reaches up, once by name and once by climbing out of its
// folder: the check must name this file, the lines and the includes.
#pragma once
// clang-format off

#include "low/Low.h"
#include "high/High.h"
#include "../high/High.h"
