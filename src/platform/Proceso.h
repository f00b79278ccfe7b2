#pragma once
// What the process asks of the system for itself before anything else runs.

#include <QtGlobal>

// A write to a pipe or socket whose reader is gone fails with an error the writer handles,
// instead of ending the process. Scanner backends talk to their devices and to their own
// reader threads through pipes and sockets; a cancelled or abandoned scan can leave one of them
// writing to nobody, and the system's default answer, ending the process, would take the
// document being edited with it. Call it first thing in main(), before any thread starts:
// threads take this from the thread that starts them. Calling it again is harmless.
void IgnorarTuberiasRotas();

// The process leaves no image of its memory behind: no core file when it crashes, and no other
// process of the same user may attach to it or read its memory through the system. Its memory
// holds what the archive keeps enciphered (the archive's key, a server's password, the pages
// shown); a core file would put them on the disk in the clear, and a debugger of the same user
// could read them out while it runs. Call it first thing in main(): a new program image (exec)
// gets the system's default back. On Windows it does nothing for now.
void ImpedirVolcadosMemoria();

// Whether a process of this number runs on this machine (a claim's owner may have died).
bool ProcesoVivo(qint64 pid);

// The calling thread yields to the window and to interactive work (batch scheduling, nice 19)
// but is never starved by other background work: long background work that must not slow the
// window down yet must finish. The threads it starts inherit it.
void BajarPrioridadHilo();

// How many threads the process has now, as the system counts them; -1 where it cannot tell.
int HilosProceso();
