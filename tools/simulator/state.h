// The simulator's in-memory presence server: users with passwords, their
// contacts in groups, contact information records, system and user
// configuration, IM and federated domains, access lists and calendaring.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vsc::sim {

struct Contact {
  std::string personaId;
  std::string domain;
  std::string nickname;
  std::string index;  // as the client sent it; empty when it sent none
  bool displayOnPhone = false;
};

struct Group {
  std::string name;
  std::vector<Contact> contacts;
};

struct UserProperty {
  std::string name;
  std::string value;
  bool isPublic = false;
};

struct User {
  std::string name;
  std::string password;
  std::vector<Group> groups;
  std::vector<Group> nonPresenceAware;  // contacts that publish no presence
  std::vector<UserProperty> config;
  std::map<std::string, std::vector<std::string>> acl;  // rule name -> watchers
  bool calendaring = false;
  std::string privacyPolicy = "allowed";
  std::string phonePreference = "Always";
};

struct ContactInfoRecord {
  std::string personaId;
  std::string domain;
  std::string contentType = "text/directory";
  std::string version = "3.0";
  std::string text;
};

struct FederatedDomain {
  std::string name;
  std::string authPolicy;  // "allowed" or "blocked"
  std::string description;
};

struct ClusterNode {
  std::string name;
  bool isPublisher = false;
  std::string subcluster;
  std::vector<std::string> realms;
};

struct State {
  std::map<std::string, User> users;  // by user name
  std::vector<std::pair<std::string, std::string>> systemConfig;
  // System properties that only the old interface version v80 reports.
  std::vector<std::pair<std::string, std::string>> legacySystemConfig;
  std::vector<std::string> imDomains;
  std::vector<FederatedDomain> federatedDomains;
  std::vector<ContactInfoRecord> contactInfo;  // the directory, shared by all users
  std::vector<ClusterNode> cluster;

  // A small directory for demos: users as given ({name, password}), each with
  // a few contacts, configuration items and contact information records.
  static State demo(const std::vector<std::pair<std::string, std::string>>& users);

  ContactInfoRecord* findContactInfo(const std::string& personaId, const std::string& domain);
};

}  // namespace vsc::sim
