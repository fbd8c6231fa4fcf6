// VOemPdev: the plug-in's per-device-context object (the PDEV), as the module's PDEV
// registry knows it: something deleted through its virtual destructor. The item store,
// VOemPdevPcl and everything else of the PDEV are added with the PDEV itself.
#pragma once

class VOemPdev {
 public:
  VOemPdev() = default;
  virtual ~VOemPdev() = default;
  VOemPdev(const VOemPdev&) = delete;
  VOemPdev& operator=(const VOemPdev&) = delete;
};
