/*
 * Builds the process's one output pipeline and lets the session layer swap the services it uses.
 */
#include "kit/output/display_file.h"
#include "kit/output/output_channel.h"
#include "kit/output/output_state.h"

namespace {

uint8_t ShowIncludedFile(void*, std::string_view name, std::string_view keys, uint8_t paging) {
  return DoorDisplayFile(name, keys, paging);
}

OutputPipeline Assembled() {
  OutputPipeline pipeline;
  // RunAction hands the null user back, and ShowIncludedFile ignores it.
  pipeline.include = IncludeRunner{nullptr, ShowIncludedFile};
  return pipeline;
}

}  // namespace

OutputPipeline KitOutput = Assembled();

const SessionServices& SessionAbove() { return *KitOutput.session; }

void GiveSessionServices(const SessionServices* services) {
  // Null falls back to kNoSessionServices, so SessionAbove can dereference without a check.
  KitOutput.session = services ? services : &kNoSessionServices;
}
