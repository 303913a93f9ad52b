// The one-line test of SHOWIF and HIDEIF: the text is split at one operator
// character (chosen by a fixed priority, not by position) and the two sides
// compared as numbers when both read completely as numbers, else as text
// ignoring ASCII case. Nothing is trimmed.
#pragma once

// True when the comparison written in `text` holds.
bool ConditionHolds(const char* text);
