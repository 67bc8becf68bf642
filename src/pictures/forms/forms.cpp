/*
 * Chooses the sink by form and lets report_pictures drive it. The codec goes in twice: first only
 * with verify, so that pictures are decoded on request, then always, for judging conversions.
 */
#include "pictures/forms/forms.h"

namespace vx::pictures {

Status write_report(std::string_view folder, Form form, bool verify, int code_page,
                    report::Progress* progress, imaging::Codec& codec) {
  return report_pictures(
      folder,
      [&]() -> std::unique_ptr<Sink> {
        switch (form) {
          case Form::kCsv:
            return csv_report(verify);
          case Form::kJson:
            return json_report(folder, verify);
          case Form::kText:
            break;
        }
        return text_report(folder, verify);
      },
      progress, verify ? &codec : nullptr, &codec, code_page);
}

}  // namespace vx::pictures
