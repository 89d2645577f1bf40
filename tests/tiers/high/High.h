/*
 * Builds on the lower tier: High() is Low() plus one.
 */
#pragma once
#include <string>

#include "low/Low.h"
#include "third_party/NotATier.h"
inline int High() { return Low() + 1; }
