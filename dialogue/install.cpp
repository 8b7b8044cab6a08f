// install.cpp: the dialogue's entries in the link's message table, and the
// dialogue's request that the data manager sends through.
#include "datamgr/remote.h"
#include "dialogue/dialogue_private.h"

namespace orx {
namespace {

struct HandlerRow {
    std::uint16_t code;  // 0 ends the table
    MessageHandler handler;
};

constexpr HandlerRow kHandlers[] = {
    // connection and status
    {kS1F65, OnS1F65},
    {kS1F66, OnS1F66},
    {kS1F67, OnS1F67},
    {kS1F102, OnS1F102},
    // run-control replies
    {kS2F102, OnS2F102},
    {kS2F104, OnS2F104},
    {kS2F112, OnS2F112},
    {kS2F116, OnS2F116},
    {kS2F120, OnS2F120},
    {kS2F132, OnS2F132},
    {kS2F138, OnS2F138},
    {kS2F142, OnS2F142},
    {kS2F144, OnS2F144},
    // handler reports
    {kS2F105, OnS2F105},
    {kS2F107, OnS2F107},
    {kS2F117, OnS2F117},
    {kS2F135, OnS2F135},
    {kS2F151, OnS2F151},
    {kS2F153, OnS2F153},
    {kS2F157, OnS2F157},
    {kS5F101, OnS5F101},
    {kS5F103, OnS5F103},
    // parameter and page set, direct commands
    {kS7F66, OnS7F66},
    {kS2F156, OnS2F156},
    {kS2F155, OnS2F155},
    {kS2F160, OnS2F160},
    {kS7F68, OnS7F68},
    // statistics
    {kS6F102, OnS6F102},
    {kS6F104, OnS6F104},
    {kS6F105, OnS6F105},
    // full parameter transfer
    {kS7F24, OnS7F24},
    {kS7F25, OnS7F25},
    {0, nullptr},
};

}  // namespace

int DialogueInstallHandlers() {
    // The change marker sends the device-data changed flag through the
    // parameter-set request.
    DatamgrPlugParameterSet(ParameterSetRequestCall);
    int unknown = 0;
    for (const HandlerRow* row = kHandlers; row->code != 0; ++row) {
        if (LinkInstallHandler(row->code, row->handler) != 0) ++unknown;
    }
    return unknown;
}

}  // namespace orx
