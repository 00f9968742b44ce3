#pragma once
// The main window looks at the session's file each time it comes back to
// the front: a file another program removed makes the session unsaved (Save
// writes it again, closing asks), and a file another program changed is
// offered for reloading, once for each outside version (session/FileOnDisk.h).

class Form1;

namespace sessioncommands {

// Watches the window's activation from now on.
void watchSessionFile(Form1 &form);

// The look itself; runs only while no box, command or open is under way.
void checkSessionFile(Form1 &form);

} // namespace sessioncommands
