// The binding's type-id table: every id is fixed, whatever the generator's
// own numbering would be. Ids are what the engine's allocation, deletion and
// multi-reference bookkeeping switch on.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "soapH.h"
#include "type_table.h"

namespace {

using binding_test::kFreeIds;
using binding_test::kTable;

// Every constant the generated headers define.
struct Generated {
  const char *name;
  long value;
};
#define X(name) {#name, SOAP_TYPE_##name},
const Generated kGenerated[] = {
#include "generated_typeids.inc"
};
#undef X

TEST(TypeIds, TableCoversOneTo360WithTheFreeIds) {
  std::set<int> ids;
  for (const auto &e : kTable) EXPECT_TRUE(ids.insert(e.id).second) << e.id;
  EXPECT_EQ(ids.size(), 317u);
  for (int id = 1; id <= 360; ++id)
    EXPECT_NE(ids.count(id) == 1, kFreeIds.count(id) == 1) << id;
}

TEST(TypeIds, GeneratedConstantsHaveTheTableIds) {
  for (const auto &e : kTable) EXPECT_EQ(e.constant, e.id) << e.name;
}

TEST(TypeIds, EveryGeneratedTypeIsInTheTableOrOnAFreeId) {
  std::map<std::string, int> table;
  for (const auto &e : kTable) table[e.name] = e.id;
  std::map<long, std::string> seen;
  for (const auto &g : kGenerated) {
    auto [it, fresh] = seen.emplace(g.value, g.name);
    EXPECT_TRUE(fresh) << g.name << " shares id " << g.value << " with " << it->second;
    auto t = table.find(g.name);
    if (t != table.end())
      EXPECT_EQ(g.value, t->second) << g.name;
    else
      EXPECT_EQ(kFreeIds.count(static_cast<int>(g.value)), 1u)
          << g.name << " is outside the table on id " << g.value;
  }
  EXPECT_GE(seen.size(), 317u);
}

// soap_type() of a class is its own id, a derived class's too.
TEST(TypeIds, ObjectsReportTheirOwnId) {
  EXPECT_EQ(_ns1__login().soap_type(), 52);
  EXPECT_EQ(ns1__ServiceVersionsType().soap_type(), 15);
  EXPECT_EQ(_ns1__ContactIndexListType_group().soap_type(), 134);
  EXPECT_EQ(__ns1__get_system_config_resp_property_sequence().soap_type(), 237);
  EXPECT_EQ(_ns1__get_system_config_resp().soap_type(), 56);
  EXPECT_EQ(_ns1__set_user_config().soap_type(), 58);
  EXPECT_EQ(ns1__SetConfigRequestType().soap_type(), 17);
}

}  // namespace
