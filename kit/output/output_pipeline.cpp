#include "kit/output/display_file.h"
#include "kit/output/output_channel.h"
#include "kit/output/output_state.h"

namespace {

// The top of the pipeline, where the stages below hand their own text back.
void WriteAtTop(void*, std::string_view text) { WriteText(text); }
uint8_t ShowFile(void*, std::string_view name, std::string_view keys, uint8_t paging) {
  return DoorDisplayFile(name, keys, paging);
}

OutputPipeline Assembled() {
  OutputPipeline pipeline;
  pipeline.entry = PipelineEntry{nullptr, WriteAtTop, ShowFile};
  return pipeline;
}

}  // namespace

OutputPipeline KitOutput = Assembled();

const SessionServices& SessionAbove() { return *KitOutput.session; }

void GiveSessionServices(const SessionServices* services) {
  KitOutput.session = services ? services : &kNoSessionServices;
}
