#pragma once
// What support asks of a workstation whose recognition is slow: how many threads the engine
// takes for one page. A page is recognised on a thread of its own, as the recognition's workers
// do, and the threads the process gained meanwhile are counted; the engine's threads outlive
// the page as long as the page's thread does, so that they are all seen at the end.

#include <QString>

// The threads one page of the image file `fichero` took: 1 when the page's own thread did all
// the work. -1 when the file is no image, its text could not be recognised or the system does
// not count threads.
int HilosPorPagina(const QString& fichero);
