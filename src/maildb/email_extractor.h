#pragma once
// The address test of the e-mail extractor, the scan step that would look for
// addresses in the flat copy of a saved page (ScanEngine::GetEmails, in
// scan/engine_emails.cpp); nothing calls that step.

#include <QString>

// True when the address pattern finds exactly one match in the text, anywhere in it
// (case-sensitive, non-overlapping matches left to right); false for none and for two
// or more.
bool IsValidEmail(const QString& text);

// The text the address pattern matched when IsValidEmail accepts the text; empty
// otherwise. Characters around the match belong to no address.
QString ValidEmailIn(const QString& text);

// Hands its argument back unchanged.
QString EchoEmail(const QString& text);
