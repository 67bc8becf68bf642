// The plan: one step for the items that want the same one, in a fixed order.
#include "pictures/fixes/fixes.h"

#include <gtest/gtest.h>

namespace vx::pictures {
namespace {

// A plan of many steps, each wanted twice: copies first, then renames, each in the order first
// wanted, and the items that want one step share it. (scripts/bench times the plan.)
TEST(FixPlan, ManyStepsKeepTheirOrder) {
  constexpr int kMany = 50000;
  Plan plan;
  {
    const std::unique_ptr<Sink> sink = plan_report(&plan);
    Item item;
    item.table = "imerch";
    item.outcome = Outcome::kNoFile;
    item.near_misses.resize(1);
    Fix& fix = item.near_misses[0].fix;
    for (int k = 0; k < 2 * kMany; ++k) {
      const int step = k % kMany;  // each step wanted twice, the second time after all others
      const std::string name = "R" + std::to_string(step);
      const bool copy = step % 5 == 0;
      item.record = static_cast<uint64_t>(k + 1);
      fix.kind = copy ? FixKind::kCopy : FixKind::kRename;
      fix.from = "images\\ssr\\" + std::string(copy ? "2" : "1") + "\\" + name + ".jpeg";
      fix.to = "images\\ssr\\1\\" + name + ".jpg";
      EXPECT_TRUE(sink->item(item).is_ok());
    }
    EXPECT_TRUE(sink->finish({}, {}).is_ok());
  }
  ASSERT_EQ(plan.steps.size(), static_cast<size_t>(kMany));
  EXPECT_TRUE(plan.left.empty());
  for (int n = 0; n < kMany; ++n) {
    const int copies = kMany / 5;
    const int step = n < copies ? n * 5 : (n - copies) / 4 * 5 + (n - copies) % 4 + 1;
    const Step& s = plan.steps[n];
    ASSERT_EQ(s.to, "images\\ssr\\1\\R" + std::to_string(step) + ".jpg") << n;
    ASSERT_EQ(s.kind, n < copies ? FixKind::kCopy : FixKind::kRename) << n;
    ASSERT_EQ(s.items, (std::vector<std::string>{
                           "imerch record " + std::to_string(step + 1) + " ()",
                           "imerch record " + std::to_string(step + 1 + kMany) + " ()"}))
        << n;
  }
}

// The plan as text: names and codes from strangers shown so that each step stays one line and
// nothing moves the terminal's cursor.
TEST(FixPlan, TextShowsControlCharactersAndStrayBytes) {
  Plan plan;
  plan.steps.push_back({FixKind::kRename,
                        "images\\ssr\\1\\a\nb.jpeg",
                        "images\\ssr\\1\\a\nb.jpg",
                        {"imerch record 1 (\x1B[2J)"}});
  plan.left.push_back({"imerch record 2 (caf\xC3\xA9)", "images\\ssr\\1\\caf\xE9.JPG\r",
                       "two files would take the same name"});
  plan.leftovers.push_back("images\\ssr\\1\\~x\x07.vorlix-copy");
  EXPECT_EQ(plan_text("db\n", plan),
            "db\\x0A: 1 step to make the pictures of 1 item found; 1 near miss left for a person\n"
            "rename  images\\ssr\\1\\a\\x0Ab.jpeg  to  images\\ssr\\1\\a\\x0Ab.jpg  for "
            "imerch record 1 (\\x1B[2J)\n"
            "\nLeft for a person:\n"
            "  imerch record 2 (caf\xC3\xA9): images\\ssr\\1\\caf\\xE9.JPG\\x0D: two files would "
            "take the same name\n"
            "\nTemporary copies of a run that stopped (left as they are; --undo with that run's "
            "list removes them):\n"
            "  images\\ssr\\1\\~x\\x07.vorlix-copy\n");
}

}  // namespace
}  // namespace vx::pictures
