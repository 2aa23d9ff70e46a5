/*
 * Makes the root in Slots_, which is declared first and so ready.
 */
#include "NwIniPages.h"

#include "NwIniEntry.h"

TNwIniPages::TNwIniPages() : Root_(TNwIniEntry::NewRoot(Slots_)) {}

TNwIniPages::~TNwIniPages() { TNwIniEntry::EndTree(Slots_); }
