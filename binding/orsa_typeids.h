// Fixed type ids of the built-in and pointer types of the service binding.
//
// The service definition includes this header first. soapcpp2 wraps each
// "#define SOAP_TYPE_x" in "#ifndef SOAP_TYPE_x"; for the built-in and pointer
// types that guard holds the id alone, so the ids below replace the
// generator's own. For classes, structures, enumerations and typedefs the
// same guard also holds the definition, so their ids come from the order of
// the declarations in orsa_service.h instead (tests/binding checks all of them
// against the binding's table). Ids never appear in messages.
#ifndef VSC_BINDING_ORSA_TYPEIDS_H
#define VSC_BINDING_ORSA_TYPEIDS_H

// Built-in value and string types.
#define SOAP_TYPE_int (1)
#define SOAP_TYPE_byte (3)
#define SOAP_TYPE_string (4)
#define SOAP_TYPE_float (115)
#define SOAP_TYPE_bool (116)

// The generator makes _XML before _QName; the table has _QName at 5 and keeps
// 6 free, where the literal XML type goes. Their guards also hold these
// typedefs, which therefore come from here.
#define SOAP_TYPE__QName (5)
#define SOAP_TYPE__XML (6)
typedef char *_QName;
typedef char *_XML;

// The xsd string types are declared extern in the definition (their
// serializers are ours) through ns1__DomainType, which therefore moves in the
// generator's order; their guards hold the typedefs too, which come from here.
#define SOAP_TYPE_ns1__DomainType (86)
typedef char *ns1__DomainType;
#define SOAP_TYPE_xsd__NMTOKEN (7)
#define SOAP_TYPE_xsd__integer (8)
#define SOAP_TYPE_xsd__nonNegativeInteger (9)
#define SOAP_TYPE_xsd__normalizedString (10)
#define SOAP_TYPE_xsd__positiveInteger (11)
#define SOAP_TYPE_xsd__token (12)
typedef char *xsd__NMTOKEN;
typedef char *xsd__integer;
typedef char *xsd__nonNegativeInteger;
typedef char *xsd__normalizedString;
typedef char *xsd__positiveInteger;
typedef char *xsd__token;

// Pointer types, in id order. 238, 355, 357 and 358 are pointer types that the
// generator makes beyond the table, placed on the table's free ids.
#define SOAP_TYPE_PointerTons1__ServiceVersionsType (102)
#define SOAP_TYPE_PointerTo_ns1__LoginStatusType_success (103)
#define SOAP_TYPE_PointerTo_ns1__LoginStatusType_failure (105)
#define SOAP_TYPE_PointerTo_ns1__LogoutStatusType_success (109)
#define SOAP_TYPE_PointerTo_ns1__LogoutStatusType_failure (111)
#define SOAP_TYPE_PointerTostring (113)
#define SOAP_TYPE_PointerTo_ns1__PersonaIDListType_persona_id (117)
#define SOAP_TYPE_PointerTofloat (118)
#define SOAP_TYPE_PointerTons1__ContactInfoType (119)
#define SOAP_TYPE_PointerToPointerTons1__ContactInfoType (120)
#define SOAP_TYPE_PointerTo_ns1__GroupNameListType_group (122)
#define SOAP_TYPE_PointerTo_ns1__GroupNameIndexListType_group (124)
#define SOAP_TYPE_PointerTo_ns1__GroupModificationListType_group (126)
#define SOAP_TYPE_PointerTo_ns1__AddDeleteGroupStatusType_status (128)
#define SOAP_TYPE_PointerTo_ns1__ContactListType_group_persona_id (132)
#define SOAP_TYPE_PointerTo_ns1__ContactListType_group (133)
#define SOAP_TYPE_PointerTobool (136)
#define SOAP_TYPE_PointerTo_ns1__ContactIndexListType_group_persona_id (137)
#define SOAP_TYPE_PointerTo_ns1__ContactIndexListType_group (138)
#define SOAP_TYPE_PointerTo_ns1__PersonaListType_persona_id (140)
#define SOAP_TYPE_PointerTo_ns1__ContactListStatusType_status (142)
#define SOAP_TYPE_PointerTo_ns1__GetAclRespType_rule (144)
#define SOAP_TYPE_PointerTo_ns1__PolicyAclType_rule (146)
#define SOAP_TYPE_PointerTo_ns1__PolicyAclRespType_rule_status (149)
#define SOAP_TYPE_PointerTo_ns1__PolicyAclRespType_rule (150)
#define SOAP_TYPE_PointerTo_ns1__LookupContactListType_persona_id (152)
#define SOAP_TYPE_PointerToxsd__normalizedString (153)
#define SOAP_TYPE_PointerTo_ns1__ACLManagementStatusType_status (155)
#define SOAP_TYPE_PointerTons1__FederatedDomainType (156)
#define SOAP_TYPE_PointerToPointerTons1__FederatedDomainType (157)
#define SOAP_TYPE_PointerTons1__AuthPolicyType (158)
#define SOAP_TYPE_PointerTons1__IMDomainType (159)
#define SOAP_TYPE_PointerToPointerTons1__IMDomainType (160)
#define SOAP_TYPE_PointerTo_ns1__GetOneTimePasswordStatusType_success (162)
#define SOAP_TYPE_PointerTo_ns1__GetOneTimePasswordStatusType_failure (164)
#define SOAP_TYPE_PointerTo_ns1__NodeElementType_Realm (167)
#define SOAP_TYPE_PointerTons1__NonPresenceAwareContactType (169)
#define SOAP_TYPE_PointerToPointerTons1__NonPresenceAwareContactType (170)
#define SOAP_TYPE_PointerTo_ns1__NonPresenceAwareContactListType_group (171)
#define SOAP_TYPE_PointerTons1__AuthMechType (173)
#define SOAP_TYPE_PointerTo_ns1__get_all_config_system_config (175)
#define SOAP_TYPE_PointerTo_ns1__get_all_config_user_config (177)
#define SOAP_TYPE_PointerTo_ns1__get_all_config_federated_domains (179)
#define SOAP_TYPE_PointerTo_ns1__get_all_config_non_presence_aware_contacts (181)
#define SOAP_TYPE_PointerTo_ns1__get_all_config_contact_info (183)
#define SOAP_TYPE_PointerTo_ns1__get_all_config_im_domains (185)
#define SOAP_TYPE_PointerTo_ns1__get_system_config_resp (186)
#define SOAP_TYPE_PointerTo_ns1__get_user_config_resp (187)
#define SOAP_TYPE_PointerTons1__FederatedDomainListType (188)
#define SOAP_TYPE_PointerTons1__NonPresenceAwareContactListType (189)
#define SOAP_TYPE_PointerTons1__ContactInfoListType (190)
#define SOAP_TYPE_PointerTons1__IMDomainListType (191)
#define SOAP_TYPE_PointerTo_ns1__set_user_config_resp_property (193)
#define SOAP_TYPE_PointerTo_ns1__modify_group_resp_status (195)
#define SOAP_TYPE_PointerTo_ns1__lookup_contact_resp_status (197)
#define SOAP_TYPE_PointerTo_ns1__set_contact_nickname_nickname (199)
#define SOAP_TYPE_PointerTo_ns1__set_contact_nickname_resp_status (201)
#define SOAP_TYPE_PointerTo_ns1__get_acl_rule (203)
#define SOAP_TYPE_PointerTo_ns1__search_profile_persona (205)
#define SOAP_TYPE_PointerTo_ns1__search_profile_property (207)
#define SOAP_TYPE_PointerTo_ns1__search_profile_resp_persona_property (210)
#define SOAP_TYPE_PointerTo_ns1__search_profile_resp_persona (211)
#define SOAP_TYPE_PointerTo_ns1__get_user_login_info_users_user (214)
#define SOAP_TYPE_PointerTo_ns1__get_user_login_info_users (215)
#define SOAP_TYPE_PointerTo_ns1__get_user_login_info_resp_users_user_info (219)
#define SOAP_TYPE_PointerTo_ns1__get_user_login_info_resp_users_user (220)
#define SOAP_TYPE_PointerTo_ns1__get_user_login_info_resp_users (221)
#define SOAP_TYPE_PointerTo_ns1__get_xmpp_login_info_users_user (224)
#define SOAP_TYPE_PointerTo_ns1__get_xmpp_login_info_users (225)
#define SOAP_TYPE_PointerTo_ns1__get_xmpp_login_info_resp_users_user_info (229)
#define SOAP_TYPE_PointerTo_ns1__get_xmpp_login_info_resp_users_user (230)
#define SOAP_TYPE_PointerTo_ns1__get_xmpp_login_info_resp_users (231)
#define SOAP_TYPE_PointerTons1__NodeElementType (232)
#define SOAP_TYPE_PointerToPointerTons1__NodeElementType (233)
#define SOAP_TYPE_PointerTo__ns1__get_system_config_resp_property_sequence (238)
#define SOAP_TYPE_PointerTo_ns1__get_system_config_resp_property (239)
#define SOAP_TYPE_PointerTo_ns1__get_user_config_resp_property (241)
#define SOAP_TYPE_PointerTo_ns1__set_user_config_property (243)
#define SOAP_TYPE_PointerTo_ns1__session_key (245)
#define SOAP_TYPE_PointerTo_ns1__login (246)
#define SOAP_TYPE_PointerTons1__LoginStatusType (247)
#define SOAP_TYPE_PointerTo_ns1__logout (250)
#define SOAP_TYPE_PointerTons1__LogoutStatusType (251)
#define SOAP_TYPE_PointerTo_ns1__get_all_config (254)
#define SOAP_TYPE_PointerTo_ns1__get_all_config_resp (255)
#define SOAP_TYPE_PointerTons1__GetConfigRequestType (258)
#define SOAP_TYPE_PointerTo_ns1__set_user_config (263)
#define SOAP_TYPE_PointerTo_ns1__set_user_config_resp (264)
#define SOAP_TYPE_PointerTons1__GroupModificationListType (267)
#define SOAP_TYPE_PointerTo_ns1__modify_group_resp (268)
#define SOAP_TYPE_PointerTons1__ContactIndexListType (271)
#define SOAP_TYPE_PointerTons1__ContactListStatusType (272)
#define SOAP_TYPE_PointerTons1__LookupContactListType (275)
#define SOAP_TYPE_PointerTo_ns1__lookup_contact_resp (276)
#define SOAP_TYPE_PointerTons1__ContactListType (279)
#define SOAP_TYPE_PointerTo_ns1__set_contact_nickname (284)
#define SOAP_TYPE_PointerTo_ns1__set_contact_nickname_resp (285)
#define SOAP_TYPE_PointerTons1__PolicyAclType (288)
#define SOAP_TYPE_PointerTons1__PolicyAclRespType (289)
#define SOAP_TYPE_PointerTo_ns1__get_acl (292)
#define SOAP_TYPE_PointerTons1__GetAclRespType (293)
#define SOAP_TYPE_PointerTo_ns1__search_profile (298)
#define SOAP_TYPE_PointerTo_ns1__search_profile_resp (299)
#define SOAP_TYPE_PointerTo_ns1__get_calendaring (302)
#define SOAP_TYPE_PointerTo_ns1__get_federated_domains (310)
#define SOAP_TYPE_PointerTons1__PersonaListType (313)
#define SOAP_TYPE_PointerTo_ns1__get_user_login_info (320)
#define SOAP_TYPE_PointerTo_ns1__get_user_login_info_resp (321)
#define SOAP_TYPE_PointerTo_ns1__get_onetime_password (324)
#define SOAP_TYPE_PointerTons1__GetOneTimePasswordStatusType (325)
#define SOAP_TYPE_PointerTons1__GetClusterInfoType (328)
#define SOAP_TYPE_PointerTo_ns1__get_cluster_info_resp (329)
#define SOAP_TYPE_PointerTo_ns1__get_non_presence_aware_contacts (332)
#define SOAP_TYPE_PointerTo_ns1__get_phone_preference (335)
#define SOAP_TYPE_PointerTo_ns1__get_phone_preference_resp (336)
#define SOAP_TYPE_PointerTo_ns1__set_phone_preference (339)
#define SOAP_TYPE_PointerTo_ns1__set_phone_preference_resp (340)
#define SOAP_TYPE_PointerTo_ns1__get_privacy_policy (343)
#define SOAP_TYPE_PointerTo_ns1__get_privacy_policy_resp (344)
#define SOAP_TYPE_PointerTo_ns1__set_privacy_policy (347)
#define SOAP_TYPE_PointerTo_ns1__set_privacy_policy_resp (348)
#define SOAP_TYPE_PointerTo_ns1__get_im_domains (351)
#define SOAP_TYPE_PointerToSOAP_ENV__Code (355)
#define SOAP_TYPE_PointerToSOAP_ENV__Detail (357)
#define SOAP_TYPE_PointerToSOAP_ENV__Reason (358)

#endif  // VSC_BINDING_ORSA_TYPEIDS_H
