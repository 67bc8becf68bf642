// The descriptors' flags bytes: honoured as written unless some descriptor looks written by an
// old writer that left junk in them; when honoured, a nullable field needs the _NullFlags system
// field.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbfntx/format/dbf_table.h"
#include "tools/dbf_writer.h"

namespace vx::dbfntx {
namespace {

// One field of each type the guessing looks at, in this order, and one record.
tools::TableSpec kinds() {
  tools::TableSpec spec;
  spec.name = "kinds";
  spec.fields = {{"CODE", 'C', 5, 0}, {"QTY", 'N', 4, 0},   {"SOLD", 'D', 8, 0},
                 {"OK", 'L', 1, 0},   {"NOTE", 'M', 10, 0}, {"NAME", 'V', 6, 0}};
  spec.records = {{"K0001", "12", "20240131", "T", "", "Bolt"}};
  return spec;
}

enum Descriptor { kCode, kQty, kSold, kOk, kNote, kName, kNullFlags };

// Byte `at` of descriptor `field` set to `value`.
struct Poke {
  int field;
  int at;
  unsigned char value;
};

void poke(std::string& image, const Poke& p) {
  image[32 + 32 * static_cast<size_t>(p.field) + static_cast<size_t>(p.at)] =
      static_cast<char>(p.value);
}

// The kinds table, with the _NullFlags system field after the others when asked.
std::string kinds_image(unsigned char version, bool null_flags) {
  tools::TableSpec spec = kinds();
  if (null_flags) spec.fields.push_back({"_NullFlags", '0', 1, 0});
  std::string image = tools::dbf_image(spec);
  image[0] = static_cast<char>(version);
  if (null_flags) poke(image, {kNullFlags, 18, 0x01});
  return image;
}

DbfLayout decode(const std::string& image, Status* status) {
  DbfLayout layout;
  *status = layout.decode_header(std::string_view(image).substr(0, 32));
  if (status->is_ok()) {
    *status = layout.decode_fields(std::string_view(image).substr(32, layout.descriptor_bytes()));
  }
  return layout;
}

struct FlagsCase {
  const char* name;
  std::vector<Poke> pokes;
  bool honoured;
  unsigned char version = 0x03;
};

const FlagsCase kFlagsCases[] = {
    {"Clean", {}, true},
    // Each type's flags: the bits it may carry, and one past them.
    {"CharacterNullable", {{kCode, 18, 0x02}}, true},
    {"CharacterBinary", {{kCode, 18, 0x04}}, true},
    {"CharacterNullableAndBinary", {{kCode, 18, 0x06}}, true},
    {"CharacterSystem", {{kCode, 18, 0x01}}, false},
    {"CharacterAutoIncrement", {{kCode, 18, 0x08}}, false},
    {"CharacterHighBit", {{kCode, 18, 0x80}}, false},
    {"MemoBinary", {{kNote, 18, 0x04}}, true},
    {"MemoAutoIncrement", {{kNote, 18, 0x08}}, false},
    {"VarcharBinary", {{kName, 18, 0x04}}, true},
    {"VarcharUnknownBit", {{kName, 18, 0x10}}, false},
    {"NumericNullable", {{kQty, 18, 0x02}}, true},
    {"NumericAutoIncrement", {{kQty, 18, 0x08}}, true},
    {"NumericBinary", {{kQty, 18, 0x04}}, false},
    {"NumericSystem", {{kQty, 18, 0x01}}, false},
    {"DateNullable", {{kSold, 18, 0x02}}, true},
    {"DateBinary", {{kSold, 18, 0x04}}, false},
    {"DateAutoIncrement", {{kSold, 18, 0x08}}, false},
    {"LogicalNullable", {{kOk, 18, 0x02}}, true},
    {"LogicalBinary", {{kOk, 18, 0x04}}, false},
    {"LogicalAutoIncrement", {{kOk, 18, 0x08}}, false},
    // The reserved bytes, at the ends of each run and just outside them.
    {"Byte12", {{kCode, 12, 1}}, false},
    {"Byte15", {{kCode, 15, 1}}, false},
    {"Byte19", {{kSold, 19, 1}}, false},
    {"Byte23", {{kOk, 23, 1}}, false},
    {"Byte28", {{kNote, 28, 1}}, false},
    {"Byte31", {{kName, 31, 1}}, false},
    {"Byte28OfTheFirst", {{kCode, 28, 1}}, false},
    // Bytes 24 to 27 are looked at from the second descriptor on.
    {"Byte24OfTheFirst", {{kCode, 24, 1}}, true},
    {"Byte27OfTheFirst", {{kCode, 27, 1}}, true},
    {"Byte24OfTheSecond", {{kQty, 24, 1}}, false},
    {"Byte27OfTheSecond", {{kQty, 27, 1}}, false},
    // An auto-increment number keeps its counter and step in the reserved bytes; a number without
    // the flag may not.
    {"AutoIncrementCounter", {{kQty, 18, 0x08}, {kQty, 19, 7}, {kQty, 23, 1}}, true},
    {"AutoIncrementOtherReserved", {{kQty, 18, 0x08}, {kQty, 12, 9}, {kQty, 26, 9}}, true},
    {"CounterWithoutAutoIncrement", {{kQty, 19, 7}}, false},
    // A type the guessing does not know ends it: what comes before it decides, what after it
    // does not.
    {"OtherTypeBeforeJunk", {{kQty, 11, 'F'}, {kOk, 18, 0x04}}, true},
    {"OtherTypeAfterJunk", {{kCode, 12, 1}, {kQty, 11, 'F'}}, false},
    {"OtherTypeWithItsOwnJunk", {{kQty, 11, 'I'}, {kQty, 18, 0xF4}}, true},
    // The kinds of table that always carry flags honour them whatever the descriptors hold.
    {"Version30", {{kOk, 18, 0x04}}, true, 0x30},
    {"Version31", {{kCode, 12, 1}}, true, 0x31},
    {"Version32", {{kQty, 24, 1}}, true, 0x32},
    {"Version83", {{kOk, 18, 0x04}}, false, 0x83},
    {"Version30Clean", {}, true, 0x30},
};

class FieldFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(FieldFlags, AreHonouredUnlessSomeDescriptorLooksOld) {
  const FlagsCase& c = GetParam();
  // With the _NullFlags field, so that a nullable mark honoured is no damage; it comes last,
  // after whatever decides.
  std::string image = kinds_image(c.version, /*null_flags=*/true);
  for (const Poke& p : c.pokes) poke(image, p);
  Status status = Status::ok();
  const DbfLayout layout = decode(image, &status);
  ASSERT_TRUE(status.is_ok()) << status.why();
  EXPECT_EQ(layout.flags_honoured, c.honoured);
  for (const Poke& p : c.pokes) {
    if (p.at != 18) continue;
    EXPECT_EQ(layout.fields[static_cast<size_t>(p.field)].flags, c.honoured ? p.value : 0);
  }
}

// The same descriptors with NAME (also) marked nullable in a table without _NullFlags: refused
// exactly when the flags are honoured.
TEST_P(FieldFlags, ANullableFieldWithoutNullFlagsIsRefusedWhenHonoured) {
  const FlagsCase& c = GetParam();
  std::string image = kinds_image(c.version, /*null_flags=*/false);
  for (const Poke& p : c.pokes) poke(image, p);
  poke(image, {kName, 18, static_cast<unsigned char>(image[32 + 32 * kName + 18] | 0x02)});
  Status status = Status::ok();
  decode(image, &status);
  if (c.honoured) {
    EXPECT_TRUE(status.is_corrupt());
    EXPECT_NE(status.why().find(" is marked nullable"), std::string::npos) << status.why();
  } else {
    EXPECT_TRUE(status.is_ok()) << status.why();
  }
}

INSTANTIATE_TEST_SUITE_P(DbfLayout, FieldFlags, ::testing::ValuesIn(kFlagsCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A table of two character fields and the system field that says which values are null.
tools::TableSpec with_null_flags() {
  tools::TableSpec spec;
  spec.name = "nulls";
  spec.fields = {{"PROD_CODE", 'C', 10, 0}, {"CODE", 'C', 10, 0}, {"_NullFlags", '0', 1, 0}};
  return spec;
}

TEST(FieldFlags, ANullableFieldNeedsTheNullFlagsSystemField) {
  const struct {
    const char* name;
    std::vector<Poke> pokes;
    const char* refused;  // the reason, or null when the table opens
  } cases[] = {
      {"NoFieldNullable", {{2, 18, 0x01}}, nullptr},
      {"NullFlagsMarkedSystem", {{1, 18, 0x06}, {2, 18, 0x01}}, nullptr},
      {"NullFlagsNotMarkedSystem",
       {{1, 18, 0x06}},
       "field CODE is marked nullable (flags 0x06), but the table has no _NullFlags field: "
       "readers refuse such a table"},
      {"NullFlagsUnderAnotherName",
       {{1, 18, 0x02}, {2, 18, 0x01}, {2, 0, 'X'}},
       "field CODE is marked nullable (flags 0x02)"},
      // Flags not honoured: neither the nullable mark nor the system one counts.
      {"JunkBesideAll", {{0, 12, 1}, {1, 18, 0x06}, {2, 18, 0x01}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = tools::dbf_image(with_null_flags());
    for (const Poke& p : c.pokes) poke(image, p);
    Status status = Status::ok();
    const DbfLayout layout = decode(image, &status);
    if (c.refused == nullptr) {
      EXPECT_TRUE(status.is_ok()) << status.why();
      ASSERT_EQ(layout.fields.size(), 2u);  // the system field is not one to read
      EXPECT_EQ(layout.record_length, 22u);
    } else {
      EXPECT_TRUE(status.is_corrupt());
      EXPECT_EQ(status.why().substr(0, std::string(c.refused).size()), c.refused);
    }
  }
}

// The ilookup table as another program wrote it, with no records and CODE's flags set to
// nullable and binary: refused as the other drivers refuse it, through the same open as any
// other damaged header.
TEST(FieldFlags, TheCrossReferenceWithANullableCodeIsRefusedAtOpen) {
  tools::TableSpec spec;
  spec.name = "ilookup";
  spec.fields = {{"PROD_CODE", 'C', 10, 0}, {"CODE", 'C', 10, 0}};
  std::string image = tools::dbf_image(spec);
  std::unique_ptr<DbfTable> table;
  ASSERT_TRUE(DbfTable::open(std::make_unique<MemoryFile>(image), &table).is_ok());
  poke(image, {1, 18, 0x06});
  const Status status = DbfTable::open(std::make_unique<MemoryFile>(image), &table);
  EXPECT_TRUE(status.is_corrupt());
  EXPECT_EQ(table, nullptr);
}

}  // namespace
}  // namespace vx::dbfntx
