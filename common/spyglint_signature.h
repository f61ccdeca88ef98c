// The program's signature: the launcher's application signature, the tray item's "add_on" (by
// which the tray host finds the program file) and the key that the persistent installation
// finds the program file by.
#pragma once

// A macro, because the program file's identity notes take it as a literal too.
#define SPYGLINT_SIGNATURE "application/x-vnd.quorvane.spyglint"
