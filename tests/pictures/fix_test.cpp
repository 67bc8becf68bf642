// Carrying out a plan and taking it back, on files in a temporary database folder: no step ever
// replaces a file, a failed step stops the rest, and the undo list holds exactly what was done.
#include "pictures/fix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "test_support.h"

namespace vx::pictures {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class FixFiles : public ::testing::Test {
 protected:
  void put(const std::string& relative, const std::string& bytes) {
    write_file(dir_.path() / "images" / "ssr" / relative, bytes);
  }

  // Every file below images/ssr with its bytes.
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "images")) {
      if (e.is_regular_file()) {
        files[fs::relative(e.path(), dir_.path()).string()] = read_file(e.path());
      }
    }
    return files;
  }

  std::string db() const { return dir_.path().string(); }

  void TearDownTree() { fs::remove_all(dir_.path() / "images"); }

  TempDir dir_;
};

const std::vector<Step> kSteps = {
    {FixKind::kCopy, "images\\ssr\\2\\X.jpg", "images\\ssr\\1\\X.jpg", {}},
    {FixKind::kRename, "images\\ssr\\1\\b.jpeg", "images\\ssr\\1\\b.jpg", {}},
    {FixKind::kRename, "images\\ssr\\1\\c.jpeg", "images\\ssr\\1\\c.jpg", {}},
};

TEST_F(FixFiles, ApplyThenUndoGivesTheTreeBack) {
  put("2/X.jpg", "x");
  put("1/b.jpeg", "b");
  put("1/c.jpeg", "c");
  const auto before = tree();
  const Carried carried = apply_plan(db(), kSteps, "undo.txt");
  EXPECT_EQ(carried.error, "");
  EXPECT_EQ(carried.done, 3u);
  EXPECT_EQ(tree(), (std::map<std::string, std::string>{{"images/ssr/1/X.jpg", "x"},
                                                        {"images/ssr/1/b.jpg", "b"},
                                                        {"images/ssr/1/c.jpg", "c"},
                                                        {"images/ssr/2/X.jpg", "x"}}));
  EXPECT_EQ(read_file(dir_.path() / "undo.txt"),
            "remove\timages\\ssr\\1\\X.jpg\timages\\ssr\\2\\X.jpg\r\n"
            "rename\timages\\ssr\\1\\b.jpg\timages\\ssr\\1\\b.jpeg\r\n"
            "rename\timages\\ssr\\1\\c.jpg\timages\\ssr\\1\\c.jpeg\r\n");
  const Carried undone = undo(db(), (dir_.path() / "undo.txt").string());
  EXPECT_EQ(undone.error, "");
  EXPECT_EQ(undone.done, 3u);
  EXPECT_EQ(tree(), before);
  // Taken back twice: the first step back finds its file gone, and nothing changes.
  EXPECT_NE(undo(db(), (dir_.path() / "undo.txt").string()).error, "");
  EXPECT_EQ(tree(), before);
}

// A target that appears after the plan was made: the step is refused, the file that appeared
// keeps its bytes, no later step runs, and the undo list holds the steps done before it.
TEST_F(FixFiles, ATargetThatAppearedMeanwhileIsNeverReplaced) {
  for (const size_t appearing : {0u, 1u}) {
    SCOPED_TRACE(kSteps[appearing].to);
    TearDownTree();
    put("2/X.jpg", "x");
    put("1/b.jpeg", "b");
    put("1/c.jpeg", "c");
    const std::string target = kSteps[appearing].to.substr(11);
    put(std::string(1, target[0]) + "/" + target.substr(2), "someone else's");
    const auto before = tree();
    const std::string undo_name = "undo-" + std::to_string(appearing) + ".txt";
    const Carried carried = apply_plan(db(), kSteps, undo_name);
    EXPECT_EQ(carried.done, appearing);
    EXPECT_NE(carried.error.find(kSteps[appearing].to), std::string::npos) << carried.error;
    EXPECT_NE(carried.error.find("a file of that name is there"), std::string::npos);
    EXPECT_EQ(tree().at("images/ssr/1/" + target.substr(2)), "someone else's");
    EXPECT_TRUE(fs::exists(dir_.path() / "images" / "ssr" / "1" / "c.jpeg"));
    // No temporary copy is left behind.
    for (const auto& [path, bytes] : tree()) EXPECT_EQ(path.find("vorlix-copy"), std::string::npos);
    const Carried undone = undo(db(), (dir_.path() / undo_name).string());
    EXPECT_EQ(undone.error, "");
    EXPECT_EQ(undone.done, appearing);
    EXPECT_EQ(tree(), before);
  }
}

TEST_F(FixFiles, AnUndoListIsTakenAsItIsWrittenOrNotAtAll) {
  put("1/a.jpg", "a");
  const auto before = tree();
  const char* lines[] = {
      "rename\timages\\ssr\\1\\a.jpg\timages\\ssr\\..\\a.jpg\r\n",
      "rename\timages\\ssr\\1\\a.jpg\timages\\ssr\\1\\sub\\a.jpg\r\n",
      "rename\timages\\ssr\\1\\a.jpg\tC:\\a.jpg\r\n",
      "rename\timages\\ssr\\1\\a.jpg\timages\\ssr\\1\\b:c.jpg\r\n",
      "rename\timages\\ssr\\1\\a.jpg\r\n",
      "move\timages\\ssr\\1\\a.jpg\timages\\ssr\\1\\b.jpg\r\n",
      "rename\timages\\ssr\\1\\a.jpg\timages\\ssr\\1\\b.jpg\textra\r\n",
  };
  for (const char* line : lines) {
    // A good step first: it must not be taken back either.
    write_file(dir_.path() / "undo.txt",
               std::string("rename\timages\\ssr\\1\\a.jpg\timages\\ssr\\1\\z.jpg\r\n") + line);
    const Carried undone = undo(db(), (dir_.path() / "undo.txt").string());
    EXPECT_EQ(undone.done, 0u) << line;
    EXPECT_NE(undone.error.find("line 2 is not a step"), std::string::npos) << undone.error;
    EXPECT_EQ(tree(), before);
  }
}

TEST_F(FixFiles, ACopyChangedSinceIsNotRemoved) {
  put("2/X.jpg", "x");
  put("1/other.jpg", "o");
  ASSERT_EQ(apply_plan(db(), {kSteps[0]}, "undo.txt").error, "");
  put("1/X.jpg", "touched up");
  const Carried undone = undo(db(), (dir_.path() / "undo.txt").string());
  EXPECT_EQ(undone.done, 0u);
  EXPECT_NE(undone.error.find("is no longer a copy"), std::string::npos);
  EXPECT_EQ(tree().at("images/ssr/1/X.jpg"), "touched up");
}

// A plan of many steps is made in about the time of reading them: each wanted step is found
// by a look-up, not a search among those wanted before. The order stays: copies first, then
// renames, each in the order first wanted, and the items that want one step share it.
TEST(FixPlan, ManyStepsAreMadeInTime) {
  constexpr int kMany = 50000;
  Plan plan;
  const auto start = std::chrono::steady_clock::now();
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
      sink->item(item);
    }
    sink->finish({}, {});
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // A search per wanted step took half a minute here; a look-up, a fraction of a second.
  EXPECT_LT(took.count(), 5.0);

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

TEST(FixNames, UndoListName) {
  EXPECT_EQ(undo_list_name(0), "vorlix-pictures-undo-19700101-000000.txt");
  EXPECT_EQ(undo_list_name(1765738799), "vorlix-pictures-undo-20251214-185959.txt");
}

}  // namespace
}  // namespace vx::pictures
