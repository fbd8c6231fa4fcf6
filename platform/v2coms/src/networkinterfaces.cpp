// NetworkInterfaces: holds nothing, so copying has nothing to copy.
#include "v2coms/networkinterfaces.h"

NetworkInterfaces::NetworkInterfaces() = default;
NetworkInterfaces::NetworkInterfaces(const NetworkInterfaces&) = default;
NetworkInterfaces& NetworkInterfaces::operator=(const NetworkInterfaces&) = default;
NetworkInterfaces::~NetworkInterfaces() = default;
