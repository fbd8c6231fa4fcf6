// Pages rendered ahead of the job on several threads. The job itself stays on one thread,
// as Unidrv drives a plug-in, and takes the pages strictly in their order, so the stream is
// the one a serial run writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "printjob.h"

namespace tamrixprint {

// Opens the same document once more, for a thread of its own (a document is read by one
// thread at a time). Null with `error` set when it cannot.
using DocumentOpener = std::function<std::unique_ptr<unidrv::PageSource>(std::string* error)>;

// The threads that render pages when nothing asks otherwise: the machine's cores, at most
// eight, so that the pages in memory stay a few whatever the page count. The environment
// variable TAMRIX_RENDER_THREADS (1 to 64) sets it for a run.
unsigned DefaultRenderThreads();

// `document`, its pages rendered by `threads` threads (the first on `document`, each other
// on a copy that `open` makes) at most `queuePages` pages ahead of the page the job asks
// for. RenderPage hands the job the next page in order and takes the job's previous page
// back, so its buffers serve a later page. A page that fails fails where a serial run
// fails: the pages before it are handed first. Asked out of order, or for another
// geometry, it starts again from the page asked. The rendering threads take no signals:
// the job's thread receives them. With one thread, or a one-page document, `document`
// itself is returned.
std::unique_ptr<unidrv::PageSource> RenderAhead(std::unique_ptr<unidrv::PageSource> document, DocumentOpener open,
                                                unsigned threads, unsigned queuePages);

}  // namespace tamrixprint
