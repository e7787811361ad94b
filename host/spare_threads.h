// Threads a request may start beside its own for work that can run side by
// side (compressing pieces of an answer, writing its parts): about one per
// core over all requests at once, so that many requests together do not
// start more than the machine runs. Without one to be had, the work is
// done on the request's own thread. A thread gives its place back when its
// work is done.
#pragma once

namespace kvhost {

bool takeSpareThread();
void giveBackSpareThreads(unsigned n);

}  // namespace kvhost
