#pragma once

// What the embedded Firebird engine needs of the system before the first attachment.

// Gives the engine a lock folder this user may write: the shared default when it can be used, else
// a private folder under the POS prefix (through FIREBIRD_LOCK). A FIREBIRD_LOCK set by the user
// is kept.
void prepareEmbeddedLockFolder();
