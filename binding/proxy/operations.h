/*
 * Gives each operation one row holding its name, its wire element, the classes of its messages and
 * the type name of its answer, so that a changed row reaches every expansion at once. A user
 * defines two macros of its own, passes them to ORSA_SOAP_OPERATIONS and gets their text back row
 * by row, in table order. OP rows exchange a request object and a response object, while CAL rows
 * pass their parameter as it stands and take back a char* status, so the two need different code.
 * The ns1 classes are plain tokens here and must be declared only where an expansion uses them.
 */
#pragma once
// The service's 31 operations in the proxy's slot order, as one table that the
// proxy's declarations, its definitions and the tests all expand.
//
//   OP(name, element, request class, response class, response type name or nullptr)
//   CAL(name, element, request parameter)          calendaring: the answer is a status text
//
// The SOAPAction is "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/<name>", the
// request element "ns1:<element>" and the response element "ns1:<element>-resp".

#define ORSA_SOAP_ACTION_PREFIX "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/"

// Row order is a contract: set_calendaring is the eighteenth row, so an array built from the table
// holds it at index 17, and a row inserted above moves it. Rows carry no separators; OP and CAL
// bring their own comma or semicolon. A type name goes with a shared ns1__ response class, as
// "ns1:LoginStatusType" with ns1__LoginStatusType; an element's own _ns1__..._resp class takes
// nullptr. The name must stay a bare identifier, since it serves both as a member name and as
// text. Each line but the last needs its backslash, and a // comment in a row would swallow the
// rows after it.
#define ORSA_SOAP_OPERATIONS(OP, CAL)                                                                      \
    OP(login, "login", _ns1__login, ns1__LoginStatusType, "ns1:LoginStatusType")                            \
    OP(logout, "logout", _ns1__logout, ns1__LogoutStatusType, "ns1:LogoutStatusType")                       \
    OP(get_all_config, "get-all-config", _ns1__get_all_config, _ns1__get_all_config_resp, nullptr)          \
    OP(get_system_config, "get-system-config", ns1__GetConfigRequestType, _ns1__get_system_config_resp,     \
       nullptr)                                                                                             \
    OP(get_user_config, "get-user-config", ns1__GetConfigRequestType, _ns1__get_user_config_resp, nullptr)  \
    OP(set_user_config, "set-user-config", _ns1__set_user_config, _ns1__set_user_config_resp, nullptr)      \
    OP(modify_group, "modify-group", ns1__GroupModificationListType, _ns1__modify_group_resp, nullptr)      \
    OP(add_contact, "add-contact", ns1__ContactIndexListType, ns1__ContactListStatusType,                   \
       "ns1:ContactListStatusType")                                                                         \
    OP(lookup_contact, "lookup-contact", ns1__LookupContactListType, _ns1__lookup_contact_resp, nullptr)    \
    OP(delete_contact, "delete-contact", ns1__ContactListType, ns1__ContactListStatusType,                  \
       "ns1:ContactListStatusType")                                                                         \
    OP(modify_contact, "modify-contact", ns1__ContactIndexListType, ns1__ContactListStatusType,             \
       "ns1:ContactListStatusType")                                                                         \
    OP(set_contact_nickname, "set-contact-nickname", _ns1__set_contact_nickname,                            \
       _ns1__set_contact_nickname_resp, nullptr)                                                            \
    OP(add_acl, "add-acl", ns1__PolicyAclType, ns1__PolicyAclRespType, "ns1:PolicyAclRespType")             \
    OP(get_acl, "get-acl", _ns1__get_acl, ns1__GetAclRespType, "ns1:GetAclRespType")                        \
    OP(delete_acl, "delete-acl", ns1__PolicyAclType, ns1__PolicyAclRespType, "ns1:PolicyAclRespType")       \
    OP(search_profile, "search-profile", _ns1__search_profile, _ns1__search_profile_resp, nullptr)          \
    CAL(get_calendaring, "get-calendaring", _ns1__get_calendaring*)                                         \
    CAL(set_calendaring, "set-calendaring", enum ns1__GenericTrueFalseType)                                 \
    OP(get_federated_domains, "get-federated-domains", _ns1__get_federated_domains,                         \
       ns1__FederatedDomainListType, "ns1:FederatedDomainListType")                                         \
    OP(get_contact_info, "get-contact-info", ns1__PersonaListType, ns1__ContactInfoListType,                \
       "ns1:ContactInfoListType")                                                                           \
    OP(modify_contact_info, "modify-contact-info", ns1__ContactInfoListType, ns1__ContactListStatusType,    \
       "ns1:ContactListStatusType")                                                                         \
    OP(delete_contact_info, "delete-contact-info", ns1__PersonaListType, ns1__ContactListStatusType,        \
       "ns1:ContactListStatusType")                                                                         \
    OP(get_user_login_info, "get-user-login-info", _ns1__get_user_login_info,                               \
       _ns1__get_user_login_info_resp, nullptr)                                                             \
    OP(get_onetime_password, "get-onetime-password", _ns1__get_onetime_password,                            \
       ns1__GetOneTimePasswordStatusType, "ns1:GetOneTimePasswordStatusType")                               \
    OP(get_cluster_info, "get-cluster-info", ns1__GetClusterInfoType, _ns1__get_cluster_info_resp, nullptr) \
    OP(get_non_presence_aware_contacts, "get-non-presence-aware-contacts",                                  \
       _ns1__get_non_presence_aware_contacts, ns1__NonPresenceAwareContactListType,                         \
       "ns1:NonPresenceAwareContactListType")                                                               \
    OP(get_phone_preference, "get-phone-preference", _ns1__get_phone_preference,                            \
       _ns1__get_phone_preference_resp, nullptr)                                                            \
    OP(set_phone_preference, "set-phone-preference", _ns1__set_phone_preference,                            \
       _ns1__set_phone_preference_resp, nullptr)                                                            \
    OP(get_privacy_policy, "get-privacy-policy", _ns1__get_privacy_policy, _ns1__get_privacy_policy_resp,   \
       nullptr)                                                                                             \
    OP(set_privacy_policy, "set-privacy-policy", _ns1__set_privacy_policy, _ns1__set_privacy_policy_resp,   \
       nullptr)                                                                                             \
    OP(get_im_domains, "get-im-domains", _ns1__get_im_domains, ns1__IMDomainListType, "ns1:IMDomainListType")
