#pragma once
// The e-mail extractor: a per-page step of the scan (ScanEngine::GetEmails, defined in
// scan/engine_emails.cpp) that looks for addresses in the flat copy of a saved page,
// plus the address test it uses.

#include <QString>

// True when the address pattern finds exactly one match in the text, anywhere in it
// (case-sensitive, non-overlapping matches left to right); false for none and for two
// or more.
bool IsValidEmail(const QString& text);

// Hands its argument back unchanged.
QString EchoEmail(const QString& text);
