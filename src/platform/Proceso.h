#pragma once
// What the process asks of the system for itself before anything else runs.

// A write to a pipe or socket whose reader is gone fails with an error the writer handles,
// instead of ending the process. Scanner backends talk to their devices and to their own
// reader threads through pipes and sockets; a cancelled or abandoned scan can leave one of them
// writing to nobody, and the system's default answer, ending the process, would take the
// document being edited with it. Call it first thing in main(), before any thread starts:
// threads take this from the thread that starts them. Calling it again is harmless.
void IgnorarTuberiasRotas();
