// Construction, defaults, allocation by type id (with the derived class
// chosen by xsi:type), arrays, deletion by type id and the forward-reference
// copy of the message classes.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "tests/xml/xml_io.h"
#include "type_table.h"

// The engine allocates objects with new (std::nothrow). While this is set the
// program's nothrow allocation fails, as it does when memory is exhausted.
static bool g_nothrowNewFails = false;

void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
  if (g_nothrowNewFails) return nullptr;
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}

void *operator new[](std::size_t n, const std::nothrow_t &) noexcept {
  if (g_nothrowNewFails) return nullptr;
  try {
    return ::operator new[](n);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// Exhausted memory for the scope of one object.
struct NoMemory {
  NoMemory() { g_nothrowNewFails = true; }
  ~NoMemory() { g_nothrowNewFails = false; }
};

using vsc::binding::xml::Context;

TEST(Lifetime, ConstructedObjectIsDefaultedWithoutContext) {
  _ns1__login login;
  EXPECT_EQ(login.username, nullptr);
  EXPECT_EQ(login.__union_login, 0);
  EXPECT_EQ(login.force, nullptr);
  EXPECT_EQ(login.client_type, nullptr);
  EXPECT_EQ(login.client_version, nullptr);
  EXPECT_EQ(login.auth_type, nullptr);
  EXPECT_EQ(login.soap, nullptr);
}

TEST(Lifetime, SoapDefaultSetsContextAndResetsMembersWithoutFreeing) {
  Context ctx;
  char name[] = "alice";
  bool force = true;
  _ns1__login login;
  login.username = name;
  login.force = &force;
  login.__union_login = 2;
  login.soap_default(ctx);
  EXPECT_EQ(login.soap, ctx.get());
  EXPECT_EQ(login.username, nullptr);
  EXPECT_EQ(login.force, nullptr);
  EXPECT_EQ(login.__union_login, 0);
  EXPECT_STREQ(name, "alice");  // the data it pointed to is left alone
  EXPECT_TRUE(force);

  // A derived class's context is its base's member.
  _ns1__get_user_config_resp resp;
  resp.soap_default(ctx);
  EXPECT_EQ(static_cast<ns1__ConfigResponseType &>(resp).soap, ctx.get());
}

TEST(Lifetime, EmbeddedStatusMembersAreObjectsOfTheirOwnClass) {
  Context ctx;
  auto *p = soap_instantiate_ns1__ModifyGroupNameStatusType(ctx, -1, nullptr, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->status.soap_type(), 129);
  EXPECT_EQ(p->status.__item, nullptr);
  EXPECT_EQ(p->status.old_name, nullptr);
  EXPECT_EQ(p->status.index, nullptr);
  _ns1__set_phone_preference_resp phone;
  EXPECT_EQ(phone.status.soap_type(), 234);
  _ns1__set_privacy_policy_resp privacy;
  EXPECT_EQ(privacy.status.soap_type(), 235);
}

// soap_instantiate knows exactly the allocation group; every other id gives
// nothing, creates no list entry and leaves the error alone.
TEST(Lifetime, InstantiateByIdCoversExactlyTheAllocationGroup) {
  Context ctx;
  int allocated = 0;
  for (int id = 0; id <= 362; ++id) {
    const binding_test::TableEntry *entry = nullptr;
    for (const auto &e : binding_test::kTable)
      if (e.id == id) entry = &e;
    const bool group = entry && binding_test::inAllocationGroup(*entry);
    soap_clist *head = ctx->clist;
    ctx->error = SOAP_OK;
    size_t size = 0;
    void *p = soap_instantiate(ctx, id, nullptr, nullptr, &size);
    if (group) {
      ASSERT_NE(p, nullptr) << entry->name;
      ASSERT_NE(ctx->clist, head) << entry->name;
      EXPECT_EQ(ctx->clist->type, id) << entry->name;
      EXPECT_EQ(ctx->clist->size, -1) << entry->name;
      EXPECT_EQ(ctx->clist->ptr, p) << entry->name;
      EXPECT_GT(size, 0u) << entry->name;
      ++allocated;
    } else {
      EXPECT_EQ(p, nullptr) << id;
      EXPECT_EQ(ctx->clist, head) << id;
      EXPECT_EQ(ctx->error, SOAP_OK) << id;
    }
  }
  EXPECT_EQ(allocated, 169);
}

struct DerivedCase {
  int id;
  const char *xsi_type;
  int expected_id;
  size_t expected_size;
};

TEST(Lifetime, XsiTypeChoosesTheDerivedClass) {
  const DerivedCase cases[] = {
      {18, "ns1:get-user-config-resp", 57, sizeof(_ns1__get_user_config_resp)},
      {18, "ns1:get-system-config-resp", 56, sizeof(_ns1__get_system_config_resp)},
      {18, "ns1:set-user-config", 58, sizeof(_ns1__set_user_config)},
      {18, "ns1:SetConfigRequestType", 17, sizeof(ns1__SetConfigRequestType)},
      {18, nullptr, 18, sizeof(ns1__ConfigResponseType)},
      {18, "ns1:LoginStatusType", 18, sizeof(ns1__ConfigResponseType)},
      {17, "ns1:get-system-config-resp", 17, sizeof(ns1__SetConfigRequestType)},
      {17, "ns1:set-user-config", 58, sizeof(_ns1__set_user_config)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + (c.xsi_type ? c.xsi_type : "(none)"));
    Context ctx;  // deletes the object whole through its virtual destructor
    // An xsi:type names its prefix as bound by the element being read.
    soap_set_local_namespaces(ctx);
    soap_push_namespace(ctx, "ns1", "urn:ostrand:orsa:soap");
    size_t size = 0;
    auto *p = static_cast<ns1__ConfigResponseType *>(
        soap_instantiate(ctx, c.id, c.xsi_type, nullptr, &size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->soap_type(), c.expected_id);
    EXPECT_EQ(ctx->clist->type, c.expected_id);
    EXPECT_EQ(size, c.expected_size);
    EXPECT_EQ(p->soap, ctx.get());
  }
}

// Out of memory: NULL, SOAP_EOM, and the entry stays in the list without an
// object, passed over when the objects are deleted; a reader fails with it.
TEST(Lifetime, ExhaustedMemoryLeavesAnEntryWithoutAnObject) {
  struct Case { const char *name; int id; int count; };
  const Case cases[] = {
      {"one login request", SOAP_TYPE__ns1__login, -1},
      {"three domains", SOAP_TYPE_ns1__IMDomainType, 3},
      {"derived class by xsi:type", SOAP_TYPE_ns1__ConfigResponseType, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Context ctx;
    size_t size = 0;
    void *p;
    {
      NoMemory none;
      p = c.count < 0 ? soap_instantiate(ctx, c.id, c.id == SOAP_TYPE_ns1__ConfigResponseType
                                                        ? "ns1:get-system-config-resp" : nullptr,
                                         nullptr, &size)
                      : soap_instantiate_ns1__IMDomainType(ctx, c.count, nullptr, nullptr, &size);
    }
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ctx->error, SOAP_EOM);
    ASSERT_NE(ctx->clist, nullptr);
    EXPECT_EQ(ctx->clist->ptr, nullptr);
    EXPECT_EQ(ctx->clist->size, c.count);
    soap_destroy(ctx);  // passes the empty entry over
    EXPECT_EQ(ctx->clist, nullptr);
  }

  // A reader that must create its object fails with the same error.
  Context ctx;
  ns1__ContactInfoListType list;
  list.soap_default(ctx);
  int err;
  {
    NoMemory none;
    err = vsc::binding::xml::fromXml(
        ctx.get(),
        "<ns1:r xmlns:ns1=\"urn:ostrand:orsa:soap\"><ns1:contact-info persona-id=\"p\"/></ns1:r>", list,
        "ns1:r");
  }
  EXPECT_EQ(err, SOAP_EOM);
  // And the context reads the next message once memory is back (into an
  // object defaulted again: a failed read leaves it partly filled).
  list.soap_default(ctx);
  EXPECT_EQ(vsc::binding::xml::fromXml(
                ctx.get(),
                "<ns1:r xmlns:ns1=\"urn:ostrand:orsa:soap\"><ns1:contact-info persona-id=\"p\"/></ns1:r>", list,
                "ns1:r"),
            SOAP_OK);
  EXPECT_EQ(list.__sizecontact_info, 1);
}

TEST(Lifetime, ArraysOfZeroAndThreeItems) {
  Context ctx;
  size_t size = 1;
  auto *none = soap_instantiate_ns1__IMDomainType(ctx, 0, nullptr, nullptr, &size);
  EXPECT_NE(none, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ctx->clist->size, 0);

  auto *three = soap_instantiate_ns1__IMDomainType(ctx, 3, nullptr, nullptr, &size);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(size, 3 * sizeof(ns1__IMDomainType));
  EXPECT_EQ(ctx->clist->size, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(three[i].soap, ctx.get());
    EXPECT_EQ(three[i].name, nullptr);
  }

  // Nested element classes carry no context; their items are constructed.
  auto *groups = soap_instantiate__ns1__ContactIndexListType_group(ctx, 3, nullptr, nullptr, &size);
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(size, 3 * sizeof(_ns1__ContactIndexListType_group));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(groups[i].__sizepersona_id, 0);
    EXPECT_EQ(groups[i].persona_id, nullptr);
    EXPECT_EQ(groups[i].soap_type(), 134);
  }
}

TEST(Lifetime, DeleteByIdOnlyInsideTheAllocationGroup) {
  Context ctx;
  int value = 0;
  // A simple type's entry is not the binding's to delete (the engine's
  // SOAP_ERR is 99 in this gSOAP release).
  soap_clist simple = {nullptr, &value, SOAP_TYPE_ns1__DomainType, -1, soap_fdelete};
  EXPECT_EQ(soap_fdelete(ctx, &simple), SOAP_ERR);
  // A class entry whose allocation failed holds no object: nothing to delete.
  soap_clist failed = {nullptr, nullptr, SOAP_TYPE_ns1__LoginStatusType, -1, soap_fdelete};
  EXPECT_EQ(soap_fdelete(ctx, &failed), 0);
  // A class entry with an object and an array entry are deleted.
  soap_clist one = {nullptr, new _ns1__set_user_config, SOAP_TYPE__ns1__set_user_config, -1,
                    soap_fdelete};
  EXPECT_EQ(soap_fdelete(ctx, &one), 0);
  soap_clist many = {nullptr, new _ns1__get_acl_rule[2], SOAP_TYPE__ns1__get_acl_rule, 2,
                     soap_fdelete};
  EXPECT_EQ(soap_fdelete(ctx, &many), 0);
}

// The forward-reference copy (the engine's soap_finsert) assigns member by
// member; the embedded status stays the target's own object.
TEST(Lifetime, CopyOfModifyGroupNameStatusKeepsTheEmbeddedStatus) {
  Context ctx;
  char text[] = "ok", old_name[] = "friends";
  float index = 2.5f;
  ns1__ModifyGroupNameStatusType source, target;
  source.soap = ctx;
  source.status.__item = text;
  source.status.old_name = old_name;
  source.status.index = &index;
  soap_finsert(ctx, SOAP_TYPE_ns1__ModifyGroupNameStatusType,
               SOAP_TYPE_ns1__ModifyGroupNameStatusType, &target, 0, &source, nullptr);
  EXPECT_EQ(target.soap, ctx.get());
  EXPECT_EQ(target.status.__item, text);
  EXPECT_EQ(target.status.old_name, old_name);
  EXPECT_EQ(target.status.new_name, nullptr);
  EXPECT_EQ(target.status.index, &index);
  EXPECT_EQ(target.status.soap_type(), 129);
  EXPECT_EQ(target.soap_type(), 28);
}

}  // namespace
