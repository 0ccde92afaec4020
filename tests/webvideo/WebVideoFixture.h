#pragma once

#include "tests/webvideo/LocalHttpServer.h"
#include "webvideo/HttpClient.h"

#include <gtest/gtest.h>

// Every test of this area runs against a fresh local server that is also the HTTP proxy of the
// process, so the portals keep requesting their services' real host names.
class WebVideoTest : public ::testing::Test
{
protected:
    void TearDown() override { Http::SetTimeouts(FSavedTimeouts); }

    TestSupport::TLocalHttpServer Server;
    TestSupport::TScopedHttpProxy Proxy{Server.ProxyAddress()};
    Http::TTimeouts FSavedTimeouts = Http::Timeouts();
};
