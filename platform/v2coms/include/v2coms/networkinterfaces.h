// NetworkInterfaces: the communications library's list of the host's network interfaces.
// Only its copy, assignment and virtual destructor exist here: the plug-in module carries
// them in its export table and nothing calls anything else.
#pragma once

class NetworkInterfaces {
 public:
  NetworkInterfaces();
  NetworkInterfaces(const NetworkInterfaces& other);
  NetworkInterfaces& operator=(const NetworkInterfaces& other);
  virtual ~NetworkInterfaces();
};
