#pragma once
// What the start does about restores and the other workstations, before and after it opens the
// archive: an interrupted restore is finished or undone first (the user chooses in a message
// box), and the program announces itself on the archive for as long as it has it open, so that
// a restore, a change of key or a compaction elsewhere waits for it to close.

#include <QString>

// The interrupted restore of the archive of files at `rutaPrincipal`, if any: the box offers to
// finish it or undo it (or to end the start). True when the start may go on: there was none, or
// it was finished or undone.
bool AtenderRestauracionInterrumpida(const QString& rutaPrincipal, const QString& carpetaVolumenes);

// This program's presence on the archive: on the file archive whose main database is
// `rutaPrincipal` (before the archive is opened, so that no restore begins in between), or with
// an empty path on the server the shared connection has open. False, after saying so, when
// another workstation has the archive to itself now (the start ends).
bool AnunciarseEnArchivo(const QString& rutaPrincipal = {});
