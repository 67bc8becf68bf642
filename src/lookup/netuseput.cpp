#include "lookup/netuseput.h"

#include "dbfntx/workarea.h"
#include "runtime/frame.h"

namespace vx {

bool NETUSEPUT(const std::string& table, const std::string& index, std::source_location at) {
  Frame frame("NETUSEPUT", at);
  DBUSEAREA(false, table, true);
  // Only the network-error flag counts: other open failures have had their say in the handler.
  if (NETERR()) return false;
  ORDLISTCLEAR();
  ORDLISTADD(index);
  return true;
}

}  // namespace vx
