// Service definition of the presence server's SOAP service, input of soapcpp2.
// Written from the message schema: member names, order, kinds and occurrence
// follow the schema; generated code lives only in the build tree.
//
// Member order inside a class: content (elements, choice, text) in schema order,
// then attributes in schema order, then mixed text, then the engine context.

//gsoap ns1 service name:      OrsaSoapServiceBinding
//gsoap ns1 service type:      OrsaSoapServiceInterface
//gsoap ns1 service style:     document
//gsoap ns1 service encoding:  literal
//gsoap ns1 service namespace: urn:ostrand:orsa:soap
//gsoap ns1 schema namespace:  urn:ostrand:orsa:soap
//gsoap ns1 schema elementForm:   qualified
//gsoap ns1 schema attributeForm: unqualified

// Every SOAP_TYPE_* id is fixed here before the generated code defines its own.
// Type ids follow from the order of the declarations below.

/******************************************************************************\
 * Built-in and simple types
\******************************************************************************/

typedef char *xsd__NMTOKEN;
typedef char *xsd__integer;
typedef char *xsd__nonNegativeInteger;
typedef char *xsd__normalizedString;
typedef char *xsd__positiveInteger;
typedef char *xsd__token;

typedef char *ns1__DomainType;
typedef char *ns1__AuthPolicyTypeOrAll;
typedef char *ns1__SessionKeyType;
typedef char *ns1__PersonaIDType;
typedef char *ns1__GenericStatusType;
typedef char *ns1__MaxNumOfResultsType;
typedef char *ns1__OneTimePasswordType;

// The one value of this enumeration is the empty text.
enum ns1__EmptyString { ns1__EmptyString___ };

// Code 0 is the true value.
enum ns1__GenericTrueFalseType {
  ns1__GenericTrueFalseType__true,
  ns1__GenericTrueFalseType__false
};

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

enum ns1__AuthPolicyType {
  ns1__AuthPolicyType__allowed,
  ns1__AuthPolicyType__blocked
};

enum ns1__AuthMechType {
  ns1__AuthMechType__USERNAME_USCOREPASSWORD,
  ns1__AuthMechType__USERNAME_USCORESSOTOKEN,
  ns1__AuthMechType__USERNAME_USCOREOAUTHTOKEN
};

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
 * Session: login, logout, session key, service versions
\******************************************************************************/

class ns1__ServiceVersionsType {
  $int __sizeversion 1;
  char **version 1;
  struct soap *soap;
};

class _ns1__login {
  ns1__PersonaIDType username 1;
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

class _ns1__LoginStatusType_success {
  ns1__SessionKeyType session_key 1;
  ns1__ServiceVersionsType *service_versions 0;
};

class _ns1__LoginStatusType_failure {
  char *reason 1;
  @char *server_primary `server.primary` 0;
  @char *server_backup `server.backup` 0;
};

class ns1__LoginStatusType {
  $int __union_LoginStatusType;
  union _ns1__union_LoginStatusType {
    _ns1__LoginStatusType_success *success;
    _ns1__LoginStatusType_failure *failure;
  } union_LoginStatusType;
  @char *vel_version 1;
  struct soap *soap;
};

class _ns1__logout {
  @char *tuple_id 0;
  struct soap *soap;
};

class _ns1__LogoutStatusType_success {
};

class _ns1__LogoutStatusType_failure {
  _XML reason 1;
};

class ns1__LogoutStatusType {
  $int __union_LogoutStatusType;
  union _ns1__union_LogoutStatusType {
    _ns1__LogoutStatusType_success *success;
    _ns1__LogoutStatusType_failure *failure;
  } union_LogoutStatusType;
  @char *ret_code 0;
  struct soap *soap;
};

// The only member of the SOAP header; its open attributes are never written.
class _ns1__session_key {
  char *__item;
  @_XML __anyAttribute;
  struct soap *soap;
};

/******************************************************************************\
 * User and XMPP login information
\******************************************************************************/

class _ns1__get_user_login_info_users_user {
  @char *id 0;
};

class _ns1__get_user_login_info_users {
  $int __sizeuser 1;
  _ns1__get_user_login_info_users_user *user 1;
};

class _ns1__get_user_login_info {
  _ns1__get_user_login_info_users *users 0;
  struct soap *soap;
};

class _ns1__get_user_login_info_resp_users_user_info {
  @char *type 0;
  @char *version 0;
};

class _ns1__get_user_login_info_resp_users_user {
  $int __sizeinfo 1;
  _ns1__get_user_login_info_resp_users_user_info *info 1;
  @char *id 0;
};

class _ns1__get_user_login_info_resp_users {
  $int __sizeuser 1;
  _ns1__get_user_login_info_resp_users_user *user 1;
};

class _ns1__get_user_login_info_resp {
  _ns1__get_user_login_info_resp_users *users 0;
  struct soap *soap;
};

class _ns1__get_xmpp_login_info_users_user {
  @char *id 0;
};

class _ns1__get_xmpp_login_info_users {
  $int __sizeuser 1;
  _ns1__get_xmpp_login_info_users_user *user 1;
};

class _ns1__get_xmpp_login_info {
  _ns1__get_xmpp_login_info_users *users 0;
  struct soap *soap;
};

class _ns1__get_xmpp_login_info_resp_users_user_info {
  @char *type 0;
  @char *version 0;
};

class _ns1__get_xmpp_login_info_resp_users_user {
  $int __sizeinfo 1;
  _ns1__get_xmpp_login_info_resp_users_user_info *info 1;
  @char *id 0;
};

class _ns1__get_xmpp_login_info_resp_users {
  $int __sizeuser 1;
  _ns1__get_xmpp_login_info_resp_users_user *user 1;
};

class _ns1__get_xmpp_login_info_resp {
  _ns1__get_xmpp_login_info_resp_users *users 0;
  struct soap *soap;
};

/******************************************************************************\
 * Contacts (declared before the configuration, which refers to their lists)
\******************************************************************************/

class _ns1__ContactIndexListType_group_persona_id {
  ns1__PersonaIDType __item;
  @float *index 0;
  @bool *display_on_phone 0;
  @char *domain 0;
};

class _ns1__ContactIndexListType_group {
  $int __sizepersona_id 1;
  _ns1__ContactIndexListType_group_persona_id *persona_id 1;
  @char *name 1;
};

class ns1__ContactIndexListType {
  $int __sizegroup 1;
  _ns1__ContactIndexListType_group *group 1;
  struct soap *soap;
};

class _ns1__ContactListType_group_persona_id {
  ns1__PersonaIDType __item;
  @char *domain 0;
};

class _ns1__ContactListType_group {
  $int __sizepersona_id 1;
  _ns1__ContactListType_group_persona_id *persona_id 1;
  @char *name 1;
  @float *index 0;
};

class ns1__ContactListType {
  $int __sizegroup 1;
  _ns1__ContactListType_group *group 1;
  struct soap *soap;
};

class _ns1__ContactListStatusType_status {
  ns1__GenericStatusType __item;
  @char *ret_code 0;
  @char *persona_id 1;
  @char *group 1;
  @char *nickname 0;
  @float *index 0;
  @bool *display_on_phone 0;
  @bool *is_vels 0;
  @char *domain 0;
};

class ns1__ContactListStatusType {
  $int __sizestatus 1;
  _ns1__ContactListStatusType_status *status 1;
  struct soap *soap;
};

class _ns1__PersonaListType_persona_id {
  ns1__PersonaIDType __item;
  @char *domain 0;
};

class ns1__PersonaListType {
  $int __sizepersona_id 1;
  _ns1__PersonaListType_persona_id *persona_id 1;
  struct soap *soap;
};

// The one persona-id item whose index and flags are plain values, always written.
class _ns1__PersonaIDListType_persona_id {
  ns1__PersonaIDType __item;
  @float index 1;
  @char *nickname 1;
  @bool display_on_phone 1;
  @bool is_vels 1;
  @char *domain 0;
};

class ns1__PersonaIDListType {
  $int __sizepersona_id 0;
  _ns1__PersonaIDListType_persona_id *persona_id 0;
  @char *name 1;
  @float *index 0;
  struct soap *soap;
};

class ns1__ContactInfoType {
  char *__item;
  @char *contentType 0;
  @char *version 0;
  @char *persona_id 1;
  @char *domain 0;
  struct soap *soap;
};

class ns1__ContactInfoListType {
  $int __sizecontact_info 0;
  ns1__ContactInfoType **contact_info 0;
  struct soap *soap;
};

class _ns1__set_contact_nickname_nickname {
  char *__item;
  @char *persona_id 1;
  @char *domain 0;
};

class _ns1__set_contact_nickname {
  $int __sizenickname 1;
  _ns1__set_contact_nickname_nickname *nickname 1;
  struct soap *soap;
};

class _ns1__set_contact_nickname_resp_status {
  ns1__GenericStatusType __item;
  @char *ret_code 0;
  @char *persona_id 1;
  @char *domain 0;
};

class _ns1__set_contact_nickname_resp {
  $int __sizestatus 1;
  _ns1__set_contact_nickname_resp_status *status 1;
  struct soap *soap;
};

class _ns1__get_non_presence_aware_contacts {
  struct soap *soap;
};

class ns1__NonPresenceAwareContactType {
  ns1__PersonaIDType __item;
  @char *nickname 0;
  struct soap *soap;
};

class _ns1__NonPresenceAwareContactListType_group {
  $int __sizepersona_id 1;
  ns1__NonPresenceAwareContactType **persona_id 1;
  @char *name 1;
};

class ns1__NonPresenceAwareContactListType {
  $int __sizegroup 0;
  _ns1__NonPresenceAwareContactListType_group *group 0;
  struct soap *soap;
};

class _ns1__LookupContactListType_persona_id {
  ns1__PersonaIDType __item;
};

class ns1__LookupContactListType {
  $int __sizepersona_id 1;
  _ns1__LookupContactListType_persona_id *persona_id 1;
  struct soap *soap;
};

class _ns1__lookup_contact_resp_status {
  ns1__GenericStatusType __item;
  @char *ret_code 0;
  @char *persona_id 1;
  @char *domain 0;
};

class _ns1__lookup_contact_resp {
  $int __sizestatus 1;
  _ns1__lookup_contact_resp_status *status 1;
  struct soap *soap;
};

/******************************************************************************\
 * Groups
\******************************************************************************/

class _ns1__GroupModificationListType_group {
  @char *old_name 1;
  @char *new_name 0;
  @float *index 0;
};

class ns1__GroupModificationListType {
  $int __sizegroup 1;
  _ns1__GroupModificationListType_group *group 1;
  struct soap *soap;
};

class _ns1__modify_group_resp_status {
  ns1__GenericStatusType __item;
  @char *ret_code 0;
  @char *old_name 1;
  @char *new_name 0;
  @float *index 0;
};

class _ns1__modify_group_resp {
  $int __sizestatus 1;
  _ns1__modify_group_resp_status *status 1;
  struct soap *soap;
};

class _ns1__GroupNameListType_group {
  @char *name 1;
};

class ns1__GroupNameListType {
  $int __sizegroup 1;
  _ns1__GroupNameListType_group *group 1;
  struct soap *soap;
};

class _ns1__GroupNameIndexListType_group {
  @char *name 1;
  @float *index 0;
};

class ns1__GroupNameIndexListType {
  $int __sizegroup 1;
  _ns1__GroupNameIndexListType_group *group 1;
  struct soap *soap;
};

class _ns1__AddDeleteGroupStatusType_status {
  ns1__GenericStatusType __item;
  @char *name 1;
};

class ns1__AddDeleteGroupStatusType {
  $int __sizestatus 1;
  _ns1__AddDeleteGroupStatusType_status *status 1;
  struct soap *soap;
};

class _ns1__ModifyGroupNameStatusType_status {
  ns1__GenericStatusType __item;
  @char *old_name 1;
  @char *new_name 0;
  @float *index 0;
};

// Embeds its status line by value.
class ns1__ModifyGroupNameStatusType {
  _ns1__ModifyGroupNameStatusType_status status 1;
  struct soap *soap;
};

/******************************************************************************\
 * Access lists
\******************************************************************************/

class _ns1__get_acl_rule {
  @char *name 1;
};

class _ns1__get_acl {
  $int __sizerule 1;
  _ns1__get_acl_rule *rule 1;
  struct soap *soap;
};

class _ns1__GetAclRespType_rule {
  $int __sizeacl 0;
  char **acl 0;
  @char *name 1;
};

class ns1__GetAclRespType {
  $int __sizerule 0;
  _ns1__GetAclRespType_rule *rule 0;
  struct soap *soap;
};

class _ns1__PolicyAclType_rule {
  $int __sizewatcher 0;
  char **watcher 0;
  @char *name 1;
};

class ns1__PolicyAclType {
  $int __sizerule 1;
  _ns1__PolicyAclType_rule *rule 1;
  struct soap *soap;
};

class _ns1__PolicyAclRespType_rule_status {
  ns1__GenericStatusType __item;
  @char *watcher 1;
  @char *ret_code 0;
};

class _ns1__PolicyAclRespType_rule {
  $int __sizestatus 1;
  _ns1__PolicyAclRespType_rule_status *status 1;
  @char *name 1;
};

class ns1__PolicyAclRespType {
  $int __sizerule 1;
  _ns1__PolicyAclRespType_rule *rule 1;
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

class _ns1__ACLManagementStatusType_status {
  ns1__GenericStatusType __item;
  @char *name 0;
};

class ns1__ACLManagementStatusType {
  $int __sizestatus 0;
  _ns1__ACLManagementStatusType_status *status 0;
  struct soap *soap;
};

/******************************************************************************\
 * Privacy policy and phone-presence preference
\******************************************************************************/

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

class _ns1__set_privacy_policy_resp_status {
  ns1__GenericStatusType __item;
  @char *ret_code 0;
};

class _ns1__set_privacy_policy_resp {
  _ns1__set_privacy_policy_resp_status status 1;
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

class _ns1__set_phone_preference_resp_status {
  ns1__GenericStatusType __item;
  @char *ret_code 0;
};

class _ns1__set_phone_preference_resp {
  _ns1__set_phone_preference_resp_status status 1;
  struct soap *soap;
};

/******************************************************************************\
 * Profile search
\******************************************************************************/

class _ns1__search_profile_persona {
  @char *id 1;
};

class _ns1__search_profile_property {
  @char *name 1;
};

class _ns1__search_profile {
  $int __sizepersona 1:50;
  _ns1__search_profile_persona *persona 1:50;
  $int __sizeproperty 1:50;
  _ns1__search_profile_property *property 1:50;
  struct soap *soap;
};

class _ns1__search_profile_resp_persona_property {
  @char *name 1;
};

class _ns1__search_profile_resp_persona {
  $int __sizeproperty 0:50;
  _ns1__search_profile_resp_persona_property *property 0:50;
  @char *id 1;
};

class _ns1__search_profile_resp {
  $int __sizepersona 0:50;
  _ns1__search_profile_resp_persona *persona 0:50;
  struct soap *soap;
};

/******************************************************************************\
 * Directory records, dial rules, communication records
\******************************************************************************/

class ns1__DirectoryRecordType {
  xsd__NMTOKEN id 1;
  xsd__normalizedString first_name 1;
  xsd__normalizedString middle_name 1;
  xsd__normalizedString last_name 1;
  xsd__normalizedString nickname 1;
  xsd__normalizedString email_addr 1;
  xsd__normalizedString phone 1;
  xsd__normalizedString mobile 1;
  xsd__normalizedString pager 1;
  xsd__normalizedString department 1;
  xsd__normalizedString title 1;
  xsd__normalizedString building 1;
  char *site 1;
  struct soap *soap;
};

class ns1__ApplicationDialRuleRecordType {
  xsd__integer type 1;
  xsd__normalizedString name 1;
  xsd__normalizedString description 1;
  xsd__nonNegativeInteger priority 1;
  xsd__NMTOKEN number_begins_with 1;
  xsd__nonNegativeInteger number_of_digits 1;
  xsd__nonNegativeInteger digits_to_be_removed 1;
  xsd__NMTOKEN prefix 1;
  struct soap *soap;
};

class ns1__CommRecordType {
  char *timestamp 1;
  xsd__integer type 1;
  char *data 1;
  struct soap *soap;
};

/******************************************************************************\
 * Federated and IM domains
\******************************************************************************/

class _ns1__get_federated_domains {
  @char *auth_policy 0;
  struct soap *soap;
};

class ns1__FederatedDomainType {
  char *description 1;
  @char *name 0;
  @enum ns1__AuthPolicyType *auth_policy 0;
  struct soap *soap;
};

class ns1__FederatedDomainListType {
  $int __sizedomain 1;
  ns1__FederatedDomainType **domain 1;
  struct soap *soap;
};

class _ns1__get_im_domains {
  struct soap *soap;
};

class ns1__IMDomainType {
  @char *name 1;
  struct soap *soap;
};

class ns1__IMDomainListType {
  $int __sizedomain 1;
  ns1__IMDomainType **domain 1;
  struct soap *soap;
};

/******************************************************************************\
 * Cluster information
\******************************************************************************/

class ns1__GetClusterInfoType {
  struct soap *soap;
};

class _ns1__NodeElementType_Realm {
  xsd__normalizedString __item;
  @bool *isActive 0;
};

class ns1__NodeElementType {
  $int __sizeRealm 1:2;
  _ns1__NodeElementType_Realm *Realm 1:2;
  @char *Name 1;
  @bool *isPub 0;
  @char *subclusterName 0;
  struct soap *soap;
};

class _ns1__get_cluster_info_resp {
  $int __sizeNode 1:6;
  ns1__NodeElementType **Node 1:6;
  struct soap *soap;
};

/******************************************************************************\
 * Configuration
\******************************************************************************/

class _ns1__get_all_config_system_config {
};

class _ns1__get_all_config_user_config {
};

class _ns1__get_all_config_federated_domains {
  @char *auth_policy 0;
};

class _ns1__get_all_config_non_presence_aware_contacts {
};

class _ns1__get_all_config_contact_info {
};

class _ns1__get_all_config_im_domains {
};

class _ns1__get_all_config {
  _ns1__get_all_config_system_config *system_config 0;
  _ns1__get_all_config_user_config *user_config 0;
  _ns1__get_all_config_federated_domains *federated_domains 0;
  _ns1__get_all_config_non_presence_aware_contacts *non_presence_aware_contacts 0;
  _ns1__get_all_config_contact_info *contact_info 0;
  _ns1__get_all_config_im_domains *im_domains 0;
  struct soap *soap;
};

class ns1__GetConfigRequestType {
  struct soap *soap;
};

// Base of the configuration responses and of the set request; no members of its own.
class ns1__ConfigResponseType {
  struct soap *soap;
};

// One open-content item of a system-configuration property: a raw XML fragment.
class __ns1__get_system_config_resp_property_sequence {
  _XML __any;
};

class _ns1__get_system_config_resp_property {
  $int __size_get_system_config_resp_property_sequence 0;
  __ns1__get_system_config_resp_property_sequence *__get_system_config_resp_property_sequence 0;
  @char *name 1;
  _XML __mixed;
};

class _ns1__get_system_config_resp : public ns1__ConfigResponseType {
  $int __sizeproperty 0;
  _ns1__get_system_config_resp_property *property 0;
  _XML __mixed;
};

class _ns1__get_user_config_resp_property {
  char *__item;
  @char *name 1;
  @bool is_public 1;
};

class _ns1__get_user_config_resp : public ns1__ConfigResponseType {
  $int __sizeproperty 0;
  _ns1__get_user_config_resp_property *property 0;
};

class ns1__SetConfigRequestType : public ns1__ConfigResponseType {
};

class _ns1__set_user_config_property {
  char *__item;
  @char *name 1;
  @bool is_public 1;
};

class _ns1__set_user_config : public ns1__SetConfigRequestType {
  $int __sizeproperty 1;
  _ns1__set_user_config_property *property 1;
};

class _ns1__set_user_config_resp_property {
  @char *name 1;
  @char *status_code 1;
};

class _ns1__set_user_config_resp {
  $int __sizeproperty 1;
  _ns1__set_user_config_resp_property *property 1;
  struct soap *soap;
};

class ns1__PropertyRequestType {
  @char *name 1;
  struct soap *soap;
};

class ns1__PropertyResponseType {
  @char *name 1;
  @char *value 1;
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

/******************************************************************************\
 * One-time password and calendaring
\******************************************************************************/

class _ns1__get_onetime_password {
  struct soap *soap;
};

class _ns1__GetOneTimePasswordStatusType_success {
  ns1__OneTimePasswordType password 1;
};

class _ns1__GetOneTimePasswordStatusType_failure {
  char *reason 1;
};

class ns1__GetOneTimePasswordStatusType {
  $int __union_GetOneTimePasswordStatusType;
  union _ns1__union_GetOneTimePasswordStatusType {
    _ns1__GetOneTimePasswordStatusType_success *success;
    _ns1__GetOneTimePasswordStatusType_failure *failure;
  } union_GetOneTimePasswordStatusType;
  struct soap *soap;
};

class _ns1__get_calendaring {
  struct soap *soap;
};

/******************************************************************************\
 * SOAP header: the session key, written with mustUnderstand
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
