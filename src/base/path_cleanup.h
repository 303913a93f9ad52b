// The clean-up every engine path gets before it is compared or opened.
#pragma once

#include <string>

// Rewrites `path` in place: drops double quotes and backslashes, writes runs of
// "/" as one, removes "x/../" steps (never above the start) and "./".
void CleanUpPath(char* path);
void CleanUpPath(std::string& path);
