#pragma once
// Plain value records the host exchanges with the contact and configuration requests.

#include <string>
#include <utility>
#include <vector>

// One contact; what the three fields hold depends on the request.
struct ContactRecord {
  std::string first;
  std::string second;
  std::string third;
};

struct ContactGroup {
  std::string name;
  std::vector<ContactRecord> contacts;
};

// The server's answer for one contact of a change request.
struct ContactStatusRecord {
  std::string retCode;
  std::string personaId;
  std::string group;
  std::string status;
  std::string domain;
  std::string message;  // readable text for retCode
};

// {name, value}
using ConfigItem = std::pair<std::string, std::string>;
// {persona id, domain}
using PersonaReference = std::pair<std::string, std::string>;
