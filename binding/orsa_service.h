// Service definition of the presence server's SOAP service, input of soapcpp2.
// Written from the message schema: member names, order, kinds and occurrence
// follow the schema; generated code lives only in the build tree.
//
// Member order inside a class: content (elements, choice, text) in schema order,
// then attributes in schema order, then mixed text, then the engine context.
//
// Attributes are written only when set. soapcpp2 writes an attribute declared
// required (occurrence 1) even when it is null, as an empty value, so the
// string attributes that the schema requires (marked "required") are declared
// optional here; only the value attributes (bool, float) are declared required.
//
// Type ids: soapcpp2 numbers every type in the order in which this file first
// names it, and its "#ifndef SOAP_TYPE_x" guard around a class, enumeration or
// typedef also holds the definition itself, so those ids cannot be preset from
// outside. The declarations below therefore come in the order of the binding's
// fixed type-id table (forward declarations of all top-level classes first,
// nested classes defined where their owner needs them); orsa_typeids.h presets
// the ids whose guards hold nothing else (built-in and pointer types).

//gsoap ns1 service name:      OrsaSoapServiceBinding
//gsoap ns1 service type:      OrsaSoapServiceInterface
//gsoap ns1 service style:     document
//gsoap ns1 service encoding:  literal
//gsoap ns1 service namespace: urn:ostrand:orsa:soap
//gsoap ns1 schema namespace:  urn:ostrand:orsa:soap
//gsoap ns1 schema elementForm:   qualified
//gsoap ns1 schema attributeForm: unqualified

#include "binding/orsa_typeids.h"

/******************************************************************************\
 * Built-in string types (7 to 12)
\******************************************************************************/

// Strings of these types are read like every other string: text unchanged,
// no white-space processing, no pattern. The generator would collapse or
// replace white space for them by their names, so they are declared extern:
// their serializers are ours (string_types.cpp). Declared through the plain
// string type ns1__DomainType, they cost no hidden types of the generator's
// own; ns1__DomainType comes first for that, and xsd__token takes its place
// further down, so every other id stays where the table puts it. All seven
// ids are preset in orsa_typeids.h.
typedef char *ns1__DomainType;
extern typedef ns1__DomainType xsd__NMTOKEN;
extern typedef ns1__DomainType xsd__integer;
extern typedef ns1__DomainType xsd__nonNegativeInteger;
extern typedef ns1__DomainType xsd__normalizedString;
extern typedef ns1__DomainType xsd__positiveInteger;

/******************************************************************************\
 * Complex type classes (13 to 51) and element classes (52 to 85)
\******************************************************************************/

class ns1__LoginStatusType;
class ns1__LogoutStatusType;
class ns1__ServiceVersionsType;
class ns1__GetConfigRequestType;
class ns1__SetConfigRequestType;
class ns1__ConfigResponseType;
class ns1__PropertyRequestType;
class ns1__PropertyResponseType;
class ns1__PersonaIDListType;
class ns1__ContactInfoListType;
class ns1__ContactInfoType;
class ns1__GroupNameListType;
class ns1__GroupNameIndexListType;
class ns1__GroupModificationListType;
class ns1__AddDeleteGroupStatusType;
class ns1__ModifyGroupNameStatusType;
class ns1__ContactListType;
class ns1__ContactIndexListType;
class ns1__PersonaListType;
class ns1__ContactListStatusType;
class ns1__GetAclRespType;
class ns1__PolicyAclType;
class ns1__PolicyAclRespType;
class ns1__LookupContactListType;
class ns1__ACLListType;
class ns1__ACLListModificationType;
class ns1__ACLManagementStatusType;
class ns1__DirectoryRecordType;
class ns1__ApplicationDialRuleRecordType;
class ns1__CommRecordType;
class ns1__FederatedDomainListType;
class ns1__FederatedDomainType;
class ns1__IMDomainListType;
class ns1__IMDomainType;
class ns1__GetOneTimePasswordStatusType;
class ns1__GetClusterInfoType;
class ns1__NodeElementType;
class ns1__NonPresenceAwareContactType;
class ns1__NonPresenceAwareContactListType;

class _ns1__login;
class _ns1__logout;
class _ns1__get_all_config;
class _ns1__get_all_config_resp;
class _ns1__get_system_config_resp;
class _ns1__get_user_config_resp;
class _ns1__set_user_config;
class _ns1__set_user_config_resp;
class _ns1__modify_group_resp;
class _ns1__lookup_contact_resp;
class _ns1__set_contact_nickname;
class _ns1__set_contact_nickname_resp;
class _ns1__get_acl;
class _ns1__get_calendaring;
class _ns1__search_profile;
class _ns1__search_profile_resp;
class _ns1__get_federated_domains;
class _ns1__session_key;
class _ns1__get_user_login_info;
class _ns1__get_user_login_info_resp;
class _ns1__get_xmpp_login_info;
class _ns1__get_xmpp_login_info_resp;
class _ns1__get_onetime_password;
class _ns1__get_cluster_info_resp;
class _ns1__get_non_presence_aware_contacts;
class _ns1__get_phone_preference;
class _ns1__get_phone_preference_resp;
class _ns1__set_phone_preference;
class _ns1__set_phone_preference_resp;
class _ns1__get_privacy_policy;
class _ns1__get_privacy_policy_resp;
class _ns1__set_privacy_policy;
class _ns1__set_privacy_policy_resp;
class _ns1__get_im_domains;

/******************************************************************************\
 * Simple types and enumerations (86 to 100)
\******************************************************************************/

extern typedef ns1__DomainType xsd__token;
typedef char *ns1__AuthPolicyTypeOrAll;
typedef char *ns1__SessionKeyType;
typedef char *ns1__PersonaIDType;

// The one value of this enumeration is the empty text.
enum ns1__EmptyString { ns1__EmptyString___ };

// Code 0 is the true value.
enum ns1__GenericTrueFalseType {
  ns1__GenericTrueFalseType__true,
  ns1__GenericTrueFalseType__false
};

typedef char *ns1__GenericStatusType;

enum ns1__PrivacyPolicyType {
  ns1__PrivacyPolicyType__Allow_x0020All,
  ns1__PrivacyPolicyType__Deny_x0020All,
  ns1__PrivacyPolicyType__Allow_x0020ACL,
  ns1__PrivacyPolicyType__Deny_x0020ACL
};

enum ns1__SearchOptionType {
  ns1__SearchOptionType__common,
  ns1__SearchOptionType__all
};

typedef char *ns1__MaxNumOfResultsType;

enum ns1__AuthPolicyType {
  ns1__AuthPolicyType__allowed,
  ns1__AuthPolicyType__blocked
};

enum ns1__AuthMechType {
  ns1__AuthMechType__USERNAME_USCOREPASSWORD,
  ns1__AuthMechType__USERNAME_USCORESSOTOKEN,
  ns1__AuthMechType__USERNAME_USCOREOAUTHTOKEN
};

typedef char *ns1__OneTimePasswordType;

enum ns1__IncludePhonePresenceType {
  ns1__IncludePhonePresenceType__Always,
  ns1__IncludePhonePresenceType__Never,
  ns1__IncludePhonePresenceType__When_x0020Logged_x0020In
};

enum ns1__PrivacyPolicyNameType {
  ns1__PrivacyPolicyNameType__allowed,
  ns1__PrivacyPolicyNameType__politeblocking
};

/******************************************************************************\
 * Complex types with their nested element classes (101 to 171)
\******************************************************************************/

// A choice's union takes its id when its body begins, after the alternatives'
// pointer types in the id table: these declarations (never defined, never
// used) give the pointer types their ids first.
class _ns1__LoginStatusType_success {
  ns1__SessionKeyType session_key nullptr 1;
  ns1__ServiceVersionsType *service_versions 0;
};
extern _ns1__LoginStatusType_success *vsc_id_order_LoginStatusType_success;

class _ns1__LoginStatusType_failure {
  char *reason nullptr 1;
  @char *server_primary `server.primary` 0;
  @char *server_backup `server.backup` 0;
};
extern _ns1__LoginStatusType_failure *vsc_id_order_LoginStatusType_failure;

class ns1__LoginStatusType {
  $int __union_LoginStatusType;
  union _ns1__union_LoginStatusType {
    _ns1__LoginStatusType_success *success;
    _ns1__LoginStatusType_failure *failure;
  } union_LoginStatusType;
  @char *vel_version 0;  // required
  struct soap *soap;
};

class _ns1__LogoutStatusType_success {
};
extern _ns1__LogoutStatusType_success *vsc_id_order_LogoutStatusType_success;

class _ns1__LogoutStatusType_failure {
  _XML reason 1;
};
extern _ns1__LogoutStatusType_failure *vsc_id_order_LogoutStatusType_failure;

class ns1__LogoutStatusType {
  $int __union_LogoutStatusType;
  union _ns1__union_LogoutStatusType {
    _ns1__LogoutStatusType_success *success;
    _ns1__LogoutStatusType_failure *failure;
  } union_LogoutStatusType;
  @char *ret_code 0;
  struct soap *soap;
};

class ns1__ServiceVersionsType {
  $int __sizeversion 1;
  char **version 1;
  struct soap *soap;
};

class ns1__GetConfigRequestType {
  struct soap *soap;
};

// Base of the configuration responses and of the set request; no members of its own.
class ns1__ConfigResponseType {
  struct soap *soap;
};

class ns1__SetConfigRequestType : public ns1__ConfigResponseType {
};

class ns1__PropertyRequestType {
  @char *name 0;  // required
  struct soap *soap;
};

class ns1__PropertyResponseType {
  @char *name 0;  // required
  @char *value 0;  // required
  struct soap *soap;
};

class ns1__PersonaIDListType {
  $int __sizepersona_id 0;
  // The one persona-id item whose index and flags are plain values, always written.
  class _ns1__PersonaIDListType_persona_id {
    ns1__PersonaIDType __item;
    @float index 1;
    @char *nickname 0;  // required
    @bool display_on_phone 1;
    @bool is_vels 1;
    @char *domain 0;
  } *persona_id 0;
  @char *name 0;  // required
  @float *index 0;
  struct soap *soap;
};

class ns1__ContactInfoListType {
  $int __sizecontact_info 0;
  ns1__ContactInfoType **contact_info 0;
  struct soap *soap;
};

class ns1__ContactInfoType {
  char *__item;
  @char *contentType 0;
  @char *version 0;
  @char *persona_id 0;  // required
  @char *domain 0;
  struct soap *soap;
};

class ns1__GroupNameListType {
  $int __sizegroup 1;
  class _ns1__GroupNameListType_group {
    @char *name 0;  // required
  } *group 1;
  struct soap *soap;
};

class ns1__GroupNameIndexListType {
  $int __sizegroup 1;
  class _ns1__GroupNameIndexListType_group {
    @char *name 0;  // required
    @float *index 0;
  } *group 1;
  struct soap *soap;
};

class ns1__GroupModificationListType {
  $int __sizegroup 1;
  class _ns1__GroupModificationListType_group {
    @char *old_name 0;  // required
    @char *new_name 0;
    @float *index 0;
  } *group 1;
  struct soap *soap;
};

class ns1__AddDeleteGroupStatusType {
  $int __sizestatus 1;
  class _ns1__AddDeleteGroupStatusType_status {
    ns1__GenericStatusType __item;
    @char *name 0;  // required
  } *status 1;
  struct soap *soap;
};

// Embeds its status line by value.
class ns1__ModifyGroupNameStatusType {
  class _ns1__ModifyGroupNameStatusType_status {
    ns1__GenericStatusType __item;
    @char *old_name 0;  // required
    @char *new_name 0;
    @float *index 0;
  } status 1;
  struct soap *soap;
};

class ns1__ContactListType {
  $int __sizegroup 1;
  class _ns1__ContactListType_group {
    $int __sizepersona_id 1;
    class _ns1__ContactListType_group_persona_id {
      ns1__PersonaIDType __item;
      @char *domain 0;
    } *persona_id 1;
    @char *name 0;  // required
    @float *index 0;
  } *group 1;
  struct soap *soap;
};

class ns1__ContactIndexListType {
  $int __sizegroup 1;
  class _ns1__ContactIndexListType_group {
    $int __sizepersona_id 1;
    class _ns1__ContactIndexListType_group_persona_id {
      ns1__PersonaIDType __item;
      @float *index 0;
      @bool *display_on_phone 0;
      @char *domain 0;
    } *persona_id 1;
    @char *name 0;  // required
  } *group 1;
  struct soap *soap;
};

class ns1__PersonaListType {
  $int __sizepersona_id 1;
  class _ns1__PersonaListType_persona_id {
    ns1__PersonaIDType __item;
    @char *domain 0;
  } *persona_id 1;
  struct soap *soap;
};

class ns1__ContactListStatusType {
  $int __sizestatus 1;
  class _ns1__ContactListStatusType_status {
    ns1__GenericStatusType __item;
    @char *ret_code 0;
    @char *persona_id 0;  // required
    @char *group 0;  // required
    @char *nickname 0;
    @float *index 0;
    @bool *display_on_phone 0;
    @bool *is_vels 0;
    @char *domain 0;
  } *status 1;
  struct soap *soap;
};

class ns1__GetAclRespType {
  $int __sizerule 0;
  class _ns1__GetAclRespType_rule {
    $int __sizeacl 0;
    char **acl 0;
    @char *name 0;  // required
  } *rule 0;
  struct soap *soap;
};

class ns1__PolicyAclType {
  $int __sizerule 1;
  class _ns1__PolicyAclType_rule {
    $int __sizewatcher 0;
    char **watcher 0;
    @char *name 0;  // required
  } *rule 1;
  struct soap *soap;
};

class ns1__PolicyAclRespType {
  $int __sizerule 1;
  class _ns1__PolicyAclRespType_rule {
    $int __sizestatus 1;
    class _ns1__PolicyAclRespType_rule_status {
      ns1__GenericStatusType __item;
      @char *watcher 0;  // required
      @char *ret_code 0;
    } *status 1;
    @char *name 0;  // required
  } *rule 1;
  struct soap *soap;
};

class ns1__LookupContactListType {
  $int __sizepersona_id 1;
  class _ns1__LookupContactListType_persona_id {
    ns1__PersonaIDType __item;
  } *persona_id 1;
  struct soap *soap;
};

class ns1__ACLListType {
  $int __sizename 0;
  xsd__normalizedString *name 0;
  struct soap *soap;
};

class ns1__ACLListModificationType {
  $int __sizename 1;
  xsd__normalizedString *name 1;
  struct soap *soap;
};

class ns1__ACLManagementStatusType {
  $int __sizestatus 0;
  class _ns1__ACLManagementStatusType_status {
    ns1__GenericStatusType __item;
    @char *name 0;
  } *status 0;
  struct soap *soap;
};

// Directory records, dial rules and communication records: every element is a
// required string, written empty when absent.
class ns1__DirectoryRecordType {
  xsd__NMTOKEN id nullptr 1;
  xsd__normalizedString first_name nullptr 1;
  xsd__normalizedString middle_name nullptr 1;
  xsd__normalizedString last_name nullptr 1;
  xsd__normalizedString nickname nullptr 1;
  xsd__normalizedString email_addr nullptr 1;
  xsd__normalizedString phone nullptr 1;
  xsd__normalizedString mobile nullptr 1;
  xsd__normalizedString pager nullptr 1;
  xsd__normalizedString department nullptr 1;
  xsd__normalizedString title nullptr 1;
  xsd__normalizedString building nullptr 1;
  char *site nullptr 1;
  struct soap *soap;
};

class ns1__ApplicationDialRuleRecordType {
  xsd__integer type nullptr 1;
  xsd__normalizedString name nullptr 1;
  xsd__normalizedString description nullptr 1;
  xsd__nonNegativeInteger priority nullptr 1;
  xsd__NMTOKEN number_begins_with nullptr 1;
  xsd__nonNegativeInteger number_of_digits nullptr 1;
  xsd__nonNegativeInteger digits_to_be_removed nullptr 1;
  xsd__NMTOKEN prefix nullptr 1;
  struct soap *soap;
};

class ns1__CommRecordType {
  char *timestamp nullptr 1;
  xsd__integer type nullptr 1;
  char *data nullptr 1;
  struct soap *soap;
};

class ns1__FederatedDomainListType {
  $int __sizedomain 1;
  ns1__FederatedDomainType **domain 1;
  struct soap *soap;
};

class ns1__FederatedDomainType {
  char *description nullptr 1;
  @char *name 0;
  @enum ns1__AuthPolicyType *auth_policy 0;
  struct soap *soap;
};

class ns1__IMDomainListType {
  $int __sizedomain 1;
  ns1__IMDomainType **domain 1;
  struct soap *soap;
};

// An IM domain carries its name only as the attribute.
class ns1__IMDomainType {
  @char *name 0;  // required
  struct soap *soap;
};

class _ns1__GetOneTimePasswordStatusType_success {
  ns1__OneTimePasswordType password nullptr 1;
};
extern _ns1__GetOneTimePasswordStatusType_success *vsc_id_order_GetOneTimePasswordStatusType_success;

class _ns1__GetOneTimePasswordStatusType_failure {
  char *reason nullptr 1;
};
extern _ns1__GetOneTimePasswordStatusType_failure *vsc_id_order_GetOneTimePasswordStatusType_failure;

class ns1__GetOneTimePasswordStatusType {
  $int __union_GetOneTimePasswordStatusType;
  union _ns1__union_GetOneTimePasswordStatusType {
    _ns1__GetOneTimePasswordStatusType_success *success;
    _ns1__GetOneTimePasswordStatusType_failure *failure;
  } union_GetOneTimePasswordStatusType;
  struct soap *soap;
};

class ns1__GetClusterInfoType {
  struct soap *soap;
};

class ns1__NodeElementType {
  $int __sizeRealm 1:2;
  class _ns1__NodeElementType_Realm {
    xsd__normalizedString __item;
    @bool *isActive 0;
  } *Realm 1:2;
  @char *Name 0;  // required
  @bool *isPub 0;
  @char *subclusterName 0;
  struct soap *soap;
};

class ns1__NonPresenceAwareContactType {
  ns1__PersonaIDType __item;
  @char *nickname 0;
  struct soap *soap;
};

class ns1__NonPresenceAwareContactListType {
  $int __sizegroup 0;
  class _ns1__NonPresenceAwareContactListType_group {
    $int __sizepersona_id 1;
    ns1__NonPresenceAwareContactType **persona_id 1;
    @char *name 0;  // required
  } *group 0;
  struct soap *soap;
};

/******************************************************************************\
 * Element classes with their nested element classes (172 to 235)
\******************************************************************************/

class _ns1__login {
  ns1__PersonaIDType username nullptr 1;
  $int __union_login;
  union _ns1__union_login {
    xsd__normalizedString password;
    xsd__normalizedString app_session_id;
  } union_login;
  @bool *force 0;
  @char *client_type 0;
  @char *client_version 0;
  @enum ns1__AuthMechType *auth_type 0;
  struct soap *soap;
};

class _ns1__logout {
  @char *tuple_id 0;
  struct soap *soap;
};

class _ns1__get_all_config {
  class _ns1__get_all_config_system_config {
  } *system_config 0;
  class _ns1__get_all_config_user_config {
  } *user_config 0;
  class _ns1__get_all_config_federated_domains {
    @char *auth_policy 0;
  } *federated_domains 0;
  class _ns1__get_all_config_non_presence_aware_contacts {
  } *non_presence_aware_contacts 0;
  class _ns1__get_all_config_contact_info {
  } *contact_info 0;
  class _ns1__get_all_config_im_domains {
  } *im_domains 0;
  struct soap *soap;
};

class _ns1__get_all_config_resp {
  _ns1__get_system_config_resp *get_system_config_resp 0;
  _ns1__get_user_config_resp *get_user_config_resp 0;
  ns1__FederatedDomainListType *get_federated_domains_resp 0;
  ns1__NonPresenceAwareContactListType *get_non_presence_aware_contacts_resp 0;
  ns1__ContactInfoListType *get_contact_info_resp 0;
  ns1__IMDomainListType *get_im_domains_resp 0;
  struct soap *soap;
};

class _ns1__set_user_config_resp {
  $int __sizeproperty 1;
  class _ns1__set_user_config_resp_property {
    @char *name 0;  // required
    @char *status_code 0;  // required
  } *property 1;
  struct soap *soap;
};

class _ns1__modify_group_resp {
  $int __sizestatus 1;
  class _ns1__modify_group_resp_status {
    ns1__GenericStatusType __item;
    @char *ret_code 0;
    @char *old_name 0;  // required
    @char *new_name 0;
    @float *index 0;
  } *status 1;
  struct soap *soap;
};

class _ns1__lookup_contact_resp {
  $int __sizestatus 1;
  class _ns1__lookup_contact_resp_status {
    ns1__GenericStatusType __item;
    @char *ret_code 0;
    @char *persona_id 0;  // required
    @char *domain 0;
  } *status 1;
  struct soap *soap;
};

class _ns1__set_contact_nickname {
  $int __sizenickname 1;
  class _ns1__set_contact_nickname_nickname {
    char *__item;
    @char *persona_id 0;  // required
    @char *domain 0;
  } *nickname 1;
  struct soap *soap;
};

class _ns1__set_contact_nickname_resp {
  $int __sizestatus 1;
  class _ns1__set_contact_nickname_resp_status {
    ns1__GenericStatusType __item;
    @char *ret_code 0;
    @char *persona_id 0;  // required
    @char *domain 0;
  } *status 1;
  struct soap *soap;
};

class _ns1__get_acl {
  $int __sizerule 1;
  class _ns1__get_acl_rule {
    @char *name 0;  // required
  } *rule 1;
  struct soap *soap;
};

class _ns1__get_calendaring {
  struct soap *soap;
};

class _ns1__search_profile {
  $int __sizepersona 1:50;
  class _ns1__search_profile_persona {
    @char *id 0;  // required
  } *persona 1:50;
  $int __sizeproperty 1:50;
  class _ns1__search_profile_property {
    @char *name 0;  // required
  } *property 1:50;
  struct soap *soap;
};

class _ns1__search_profile_resp {
  $int __sizepersona 0:50;
  class _ns1__search_profile_resp_persona {
    $int __sizeproperty 0:50;
    class _ns1__search_profile_resp_persona_property {
      @char *name 0;  // required
    } *property 0:50;
    @char *id 0;  // required
  } *persona 0:50;
  struct soap *soap;
};

class _ns1__get_federated_domains {
  @char *auth_policy 0;
  struct soap *soap;
};

// The only member of the SOAP header; its open attributes are never written.
class _ns1__session_key {
  char *__item;
  @_XML __anyAttribute;
  struct soap *soap;
};

class _ns1__get_user_login_info {
  class _ns1__get_user_login_info_users {
    $int __sizeuser 1;
    class _ns1__get_user_login_info_users_user {
      @char *id 0;
    } *user 1;
  } *users 0;
  struct soap *soap;
};

class _ns1__get_user_login_info_resp {
  class _ns1__get_user_login_info_resp_users {
    $int __sizeuser 1;
    class _ns1__get_user_login_info_resp_users_user {
      $int __sizeinfo 1;
      class _ns1__get_user_login_info_resp_users_user_info {
        @char *type 0;
        @char *version 0;
      } *info 1;
      @char *id 0;
    } *user 1;
  } *users 0;
  struct soap *soap;
};

class _ns1__get_xmpp_login_info {
  class _ns1__get_xmpp_login_info_users {
    $int __sizeuser 1;
    class _ns1__get_xmpp_login_info_users_user {
      @char *id 0;
    } *user 1;
  } *users 0;
  struct soap *soap;
};

class _ns1__get_xmpp_login_info_resp {
  class _ns1__get_xmpp_login_info_resp_users {
    $int __sizeuser 1;
    class _ns1__get_xmpp_login_info_resp_users_user {
      $int __sizeinfo 1;
      class _ns1__get_xmpp_login_info_resp_users_user_info {
        @char *type 0;
        @char *version 0;
      } *info 1;
      @char *id 0;
    } *user 1;
  } *users 0;
  struct soap *soap;
};

class _ns1__get_onetime_password {
  struct soap *soap;
};

class _ns1__get_cluster_info_resp {
  $int __sizeNode 1:6;
  ns1__NodeElementType **Node 1:6;
  struct soap *soap;
};

class _ns1__get_non_presence_aware_contacts {
  struct soap *soap;
};

class _ns1__get_phone_preference {
  struct soap *soap;
};

class _ns1__get_phone_preference_resp {
  enum ns1__IncludePhonePresenceType include_phone_presence 1;
  struct soap *soap;
};

class _ns1__set_phone_preference {
  enum ns1__IncludePhonePresenceType include_phone_presence 1;
  struct soap *soap;
};

// Embeds its status line by value.
class _ns1__set_phone_preference_resp {
  class _ns1__set_phone_preference_resp_status {
    ns1__GenericStatusType __item;
    @char *ret_code 0;
  } status 1;
  struct soap *soap;
};

class _ns1__get_privacy_policy {
  struct soap *soap;
};

class _ns1__get_privacy_policy_resp {
  enum ns1__PrivacyPolicyNameType default_policy 1;
  struct soap *soap;
};

class _ns1__set_privacy_policy {
  enum ns1__PrivacyPolicyNameType default_policy 1;
  struct soap *soap;
};

// Embeds its status line by value.
class _ns1__set_privacy_policy_resp {
  class _ns1__set_privacy_policy_resp_status {
    ns1__GenericStatusType __item;
    @char *ret_code 0;
  } status 1;
  struct soap *soap;
};

class _ns1__get_im_domains {
  struct soap *soap;
};

/******************************************************************************\
 * The element classes derived from ns1__ConfigResponseType (236 to 243)
\******************************************************************************/

class _ns1__get_system_config_resp : public ns1__ConfigResponseType {
  $int __sizeproperty 0;
  // A property's value is mixed content: raw XML fragments, then raw text.
  class _ns1__get_system_config_resp_property {
    $int __size_get_system_config_resp_property_sequence 0;
    class __ns1__get_system_config_resp_property_sequence {
      _XML __any;
    } *__get_system_config_resp_property_sequence 0;
    @char *name 0;  // required
    _XML __mixed;
  } *property 0;
  _XML __mixed;
};

class _ns1__get_user_config_resp : public ns1__ConfigResponseType {
  $int __sizeproperty 0;
  class _ns1__get_user_config_resp_property {
    char *__item;
    @char *name 0;  // required
    @bool is_public 1;
  } *property 0;
};

class _ns1__set_user_config : public ns1__SetConfigRequestType {
  $int __sizeproperty 1;
  class _ns1__set_user_config_property {
    char *__item;
    @char *name 0;  // required
    @bool is_public 1;
  } *property 1;
};

/******************************************************************************\
 * SOAP header: the session key, written with mustUnderstand (244)
\******************************************************************************/

struct SOAP_ENV__Header {
  mustUnderstand _ns1__session_key *ns1__session_key;
};

/******************************************************************************\
 * Operations, in the order of the service proxy
\******************************************************************************/

//gsoap ns1 service method-action: login "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/login"
int __ns1__login(_ns1__login *ns1__login, ns1__LoginStatusType *ns1__login_resp);

//gsoap ns1 service method-action: logout "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/logout"
int __ns1__logout(_ns1__logout *ns1__logout, ns1__LogoutStatusType *ns1__logout_resp);

//gsoap ns1 service method-action: get_all_config "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_all_config"
int __ns1__get_all_config(_ns1__get_all_config *ns1__get_all_config, _ns1__get_all_config_resp *ns1__get_all_config_resp);

//gsoap ns1 service method-action: get_system_config "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_system_config"
int __ns1__get_system_config(ns1__GetConfigRequestType *ns1__get_system_config, _ns1__get_system_config_resp *ns1__get_system_config_resp);

//gsoap ns1 service method-action: get_user_config "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_user_config"
int __ns1__get_user_config(ns1__GetConfigRequestType *ns1__get_user_config, _ns1__get_user_config_resp *ns1__get_user_config_resp);

//gsoap ns1 service method-action: set_user_config "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/set_user_config"
int __ns1__set_user_config(_ns1__set_user_config *ns1__set_user_config, _ns1__set_user_config_resp *ns1__set_user_config_resp);

//gsoap ns1 service method-action: modify_group "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/modify_group"
int __ns1__modify_group(ns1__GroupModificationListType *ns1__modify_group, _ns1__modify_group_resp *ns1__modify_group_resp);

//gsoap ns1 service method-action: add_contact "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/add_contact"
int __ns1__add_contact(ns1__ContactIndexListType *ns1__add_contact, ns1__ContactListStatusType *ns1__add_contact_resp);

//gsoap ns1 service method-action: lookup_contact "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/lookup_contact"
int __ns1__lookup_contact(ns1__LookupContactListType *ns1__lookup_contact, _ns1__lookup_contact_resp *ns1__lookup_contact_resp);

//gsoap ns1 service method-action: delete_contact "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/delete_contact"
int __ns1__delete_contact(ns1__ContactListType *ns1__delete_contact, ns1__ContactListStatusType *ns1__delete_contact_resp);

//gsoap ns1 service method-action: modify_contact "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/modify_contact"
int __ns1__modify_contact(ns1__ContactIndexListType *ns1__modify_contact, ns1__ContactListStatusType *ns1__modify_contact_resp);

//gsoap ns1 service method-action: set_contact_nickname "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/set_contact_nickname"
int __ns1__set_contact_nickname(_ns1__set_contact_nickname *ns1__set_contact_nickname, _ns1__set_contact_nickname_resp *ns1__set_contact_nickname_resp);

//gsoap ns1 service method-action: add_acl "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/add_acl"
int __ns1__add_acl(ns1__PolicyAclType *ns1__add_acl, ns1__PolicyAclRespType *ns1__add_acl_resp);

//gsoap ns1 service method-action: get_acl "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_acl"
int __ns1__get_acl(_ns1__get_acl *ns1__get_acl, ns1__GetAclRespType *ns1__get_acl_resp);

//gsoap ns1 service method-action: delete_acl "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/delete_acl"
int __ns1__delete_acl(ns1__PolicyAclType *ns1__delete_acl, ns1__PolicyAclRespType *ns1__delete_acl_resp);

//gsoap ns1 service method-action: search_profile "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/search_profile"
int __ns1__search_profile(_ns1__search_profile *ns1__search_profile, _ns1__search_profile_resp *ns1__search_profile_resp);

//gsoap ns1 service method-action: get_calendaring "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_calendaring"
int __ns1__get_calendaring(_ns1__get_calendaring *ns1__get_calendaring, ns1__GenericStatusType &ns1__get_calendaring_resp);

//gsoap ns1 service method-action: set_calendaring "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/set_calendaring"
int __ns1__set_calendaring(enum ns1__GenericTrueFalseType ns1__set_calendaring, ns1__GenericStatusType &ns1__set_calendaring_resp);

//gsoap ns1 service method-action: get_federated_domains "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_federated_domains"
int __ns1__get_federated_domains(_ns1__get_federated_domains *ns1__get_federated_domains, ns1__FederatedDomainListType *ns1__get_federated_domains_resp);

//gsoap ns1 service method-action: get_contact_info "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_contact_info"
int __ns1__get_contact_info(ns1__PersonaListType *ns1__get_contact_info, ns1__ContactInfoListType *ns1__get_contact_info_resp);

//gsoap ns1 service method-action: modify_contact_info "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/modify_contact_info"
int __ns1__modify_contact_info(ns1__ContactInfoListType *ns1__modify_contact_info, ns1__ContactListStatusType *ns1__modify_contact_info_resp);

//gsoap ns1 service method-action: delete_contact_info "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/delete_contact_info"
int __ns1__delete_contact_info(ns1__PersonaListType *ns1__delete_contact_info, ns1__ContactListStatusType *ns1__delete_contact_info_resp);

//gsoap ns1 service method-action: get_user_login_info "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_user_login_info"
int __ns1__get_user_login_info(_ns1__get_user_login_info *ns1__get_user_login_info, _ns1__get_user_login_info_resp *ns1__get_user_login_info_resp);

//gsoap ns1 service method-action: get_onetime_password "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_onetime_password"
int __ns1__get_onetime_password(_ns1__get_onetime_password *ns1__get_onetime_password, ns1__GetOneTimePasswordStatusType *ns1__get_onetime_password_resp);

//gsoap ns1 service method-action: get_cluster_info "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_cluster_info"
int __ns1__get_cluster_info(ns1__GetClusterInfoType *ns1__get_cluster_info, _ns1__get_cluster_info_resp *ns1__get_cluster_info_resp);

//gsoap ns1 service method-action: get_non_presence_aware_contacts "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_non_presence_aware_contacts"
int __ns1__get_non_presence_aware_contacts(_ns1__get_non_presence_aware_contacts *ns1__get_non_presence_aware_contacts, ns1__NonPresenceAwareContactListType *ns1__get_non_presence_aware_contacts_resp);

//gsoap ns1 service method-action: get_phone_preference "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_phone_preference"
int __ns1__get_phone_preference(_ns1__get_phone_preference *ns1__get_phone_preference, _ns1__get_phone_preference_resp *ns1__get_phone_preference_resp);

//gsoap ns1 service method-action: set_phone_preference "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/set_phone_preference"
int __ns1__set_phone_preference(_ns1__set_phone_preference *ns1__set_phone_preference, _ns1__set_phone_preference_resp *ns1__set_phone_preference_resp);

//gsoap ns1 service method-action: get_privacy_policy "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_privacy_policy"
int __ns1__get_privacy_policy(_ns1__get_privacy_policy *ns1__get_privacy_policy, _ns1__get_privacy_policy_resp *ns1__get_privacy_policy_resp);

//gsoap ns1 service method-action: set_privacy_policy "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/set_privacy_policy"
int __ns1__set_privacy_policy(_ns1__set_privacy_policy *ns1__set_privacy_policy, _ns1__set_privacy_policy_resp *ns1__set_privacy_policy_resp);

//gsoap ns1 service method-action: get_im_domains "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_im_domains"
int __ns1__get_im_domains(_ns1__get_im_domains *ns1__get_im_domains, ns1__IMDomainListType *ns1__get_im_domains_resp);
