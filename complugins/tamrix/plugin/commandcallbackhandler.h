// The command-callback dispatcher: where the plug-in's own output enters the stream each
// time Unidrv reaches a callback id of its printer description. It lets the workflow
// module and the raster writer answer first, writes the fixed output of some ids, builds
// the job's insertion queue once per job (again after ResetPDEV), writes the job ticket
// at callback 1, and at every callback writes the queued records due on the current page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ddi/printoem.h"
#include "v2util/bytebuffer.h"
#include "win/types.h"

class Tamrix;
class VOemPdevPcl;
class VPCLInsertionCode;
class WorkflowModuleObject;

namespace CommandCallbackHandler {

// The end-of-job line that closes a job started by the Windows separator page before the
// ticket: CR LF ESC "%-12345X@PJL EOJ" CR LF (21 bytes).
ByteBuffer EndOfJobLine();

// The PCL XL halftone download of a W x H threshold matrix: the 21-byte header (data
// type, size written height first, depth, SetHalftoneMethod, embedded-data length) and
// the matrix bytes. Empty when W, H or the matrix is empty, or the matrix is short.
ByteBuffer XlHalftoneDownload(int32_t width, int32_t height, const ByteBuffer& matrix);

// Runs one callback for `plugin` (the steps above); the caller has set *result to 0. Any
// exception is reported and answered with E_FAIL.
HRESULT Dispatch(Tamrix& plugin, PDEVOBJ pdevobj, DWORD callbackId, DWORD paramCount, PDWORD params, INT* result);

// ---- Test seams (process-wide; null restores the real ones).
// Makes the job-settings builder of one build.
using BuilderFactory = std::function<std::unique_ptr<VPCLInsertionCode>(WorkflowModuleObject*)>;
void SetBuilderFactoryForTest(BuilderFactory factory);
// Stands in for the job ticket: appends to the buffer and answers whether a ticket exists.
using TicketSource = std::function<bool(ByteBuffer& ticket)>;
void SetTicketSourceForTest(TicketSource source);

}  // namespace CommandCallbackHandler
