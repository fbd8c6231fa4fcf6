// The ImageAssist marker: the page-start text that tells the printer a page may carry
// assisted images. The job-settings builder queues it into every page; the page buffer
// searches for it to remove it from light pages. One function serves both, so the bytes
// queued and the bytes searched cannot drift apart.
#pragma once

#include "v2rnut/pclxlemitter.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"

// PCL 5: the 23 bytes ESC "&n17Wh" "ImageAssist=true" (ESC &n#W carries # data bytes: the
// operation byte 'h' and the text). PCL XL: a Comment operator carrying "ImageAssist=true".
inline ByteBuffer ImageAssistMarker(bool pclxl) {
  const CXString text(u"ImageAssist=true");
  ByteBuffer marker;
  if (pclxl) {
    PCLXLEmitter().xl_comment(text, marker);
  } else {
    CXString command;
    command.Format(u"\x1b&n%dWh%s", text.GetLength() + 1, text.c_str());
    marker.appendAscii(command);
  }
  return marker;
}
