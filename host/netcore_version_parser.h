#pragma once

#include <string>

#include "host/netcore_version.h"

// True when `name` is a runtime folder name "netcore<digits>.<digits>" (both numbers fit
// a signed 32-bit integer); the version goes to `version`.
bool try_parse(const std::string& name, NetcoreVersion& version);

// Splits the text at its one '.': false when there is no '.' or more than one.
// The parts before and after the '.' may be empty.
bool split(const std::string& text, std::string (&parts)[2]);

// Parses a non-empty all-digit text that fits a signed 32-bit integer.
bool try_parse_int(const std::string& text, int& value);
