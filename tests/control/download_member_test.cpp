// DtmgrFileCall through IDispatch::Invoke: the file name comes as a BSTR by
// reference (narrowed in place), the result as a long; the handler simulator
// rebuilds what the board carried.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "control/control.h"
#include "link/link.h"
#include "control_support.h"
#include "sim/handler/download_sim.h"
#include "sim/handler/handler_sim.h"
#include "sim_board.h"

namespace {

constexpr DISPID kDtmgrFile = 24;

IDispatch* NewControl() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(
        OrxGetClassObject(CLSID_OrxCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    IDispatch* control = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)),
              S_OK);
    factory->Release();
    return control;
}

// A control with its window and the link on the simulated board (started by
// DtmgrInitCall, as a host does); protocol time stands still.
class DownloadMember : public ::testing::Test {
  protected:
    void SetUp() override {
        OrxClockUseTest(TRUE, 1000000, 0);
        sim::BoardPowerOn();
        sim::HandlerDefaults();
        control_ = NewControl();
        ASSERT_NE(control_, nullptr);
        IOleObject* ole = nullptr;
        ASSERT_EQ(control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
        ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr),
                  S_OK);
        ole->Release();
        sim::HandlerStart();
        VARIANT r;
        ASSERT_EQ(Call(control_, DispidOf("DtmgrInitCall"),
                       {I4(GetLong(control_, DispidOf("Handle")))}, &r),
                  S_OK);
        ASSERT_TRUE(sim::HandlerWaitFor(sim::kS1F66).has_value()) << "no S1F66 answer";
    }
    void TearDown() override {
        VARIANT r;
        EXPECT_EQ(Call(control_, DispidOf("DtmgrInitCall"), {I4(0)}, &r), S_OK);
        LinkShutdown();
        sim::HandlerStop();
        control_->Release();
        PumpMessages();
        OrxClockUseTest(FALSE, 0, 0);
    }

    std::int32_t FileCall(const std::string& name) {
        Bstr text(OleText(name.begin(), name.end()));
        VARIANT r;
        EXPECT_EQ(Call(control_, kDtmgrFile, {BstrRef(text.ref())}, &r), S_OK);
        EXPECT_EQ(r.vt, VT_I4);
        return r.lVal;
    }
    IDispatch* control_ = nullptr;
};

TEST_F(DownloadMember, SendsTheFileOneChunkPerCall) {
    // Unique to this process: ctest runs test programs in parallel.
    const std::string path =
        ::testing::TempDir() + "orx-member-download-" + std::to_string(std::random_device{}());
    std::vector<std::uint8_t> bytes(2045);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(FileCall(path), 2044);
    EXPECT_EQ(FileCall(""), 1);
    EXPECT_EQ(FileCall(""), 0);
    EXPECT_EQ(FileCall(""), -1);
    const sim::HandlerDownload got = sim::HandlerDownloadResult();
    EXPECT_TRUE(got.complete);
    bytes.push_back(0);  // the padding byte of the odd last word
    EXPECT_EQ(got.bytes, bytes);

    EXPECT_EQ(FileCall(path + "-absent"), -1);
    // A null BSTR is an empty name: no download is open.
    BSTR none = nullptr;
    VARIANT r;
    EXPECT_EQ(Call(control_, kDtmgrFile, {BstrRef(&none)}, &r), S_OK);
    EXPECT_EQ(r.lVal, -1);
    std::remove(path.c_str());
}

}  // namespace
