// Messages per second through the mail daemon's chain in one process: the
// header message read with GMime, the Bellwether filter (loaded with dlopen,
// as the daemon loads it) run on it, and the message stored under its file
// name. No server runs, so the notice's send ends at the lookup of the
// signature; bench_mail_burst measures the whole way to a receiver.
// Also the parts alone: header parsing and the file name.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <FindDirectory.h>
#include <MailChain.h>
#include <MailChainRunner.h>
#include <MailFileName.h>
#include <MailHeaders.h>
#include <Message.h>

#include "FilterChain.h"
#include "MailProcessor.h"

namespace {

constexpr int kMessages = 1000;

std::string Mail(int i)
{
	return "Return-Path: <ann@example.org>\r\nReceived: from mx.example.org by host\r\n"
	       "From: =?UTF-8?Q?Ann_M=C3=BCller?= <ann@example.org>\r\nTo: me@example.org\r\n"
	       "Subject: Re: [list] message " +
	       std::to_string(i) +
	       "\r\nDate: Tue, 22 Dec 2026 09:00:00 +0000\r\nMessage-ID: <" + std::to_string(i) +
	       "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
	       std::string(2000, 'x') + "\r\n";
}

std::string Workspace()
{
	static std::string root = [] {
		char pattern[] = "/tmp/bench-mail-XXXXXX";
		std::string made = mkdtemp(pattern);
		create_directory((made + "/new").c_str(), 0700);
		for (int i = 0; i < kMessages; i++)
			std::ofstream(made + "/new/" + std::to_string(i)) << Mail(i);
		return made;
	}();
	return root;
}

void ThroughTheChain(benchmark::State& state)
{
	const std::string root = Workspace();
	const std::string folder = root + "/in-" + std::to_string(getpid()) + "-" +
	                           std::to_string(state.iterations());
	BMailChain chain;
	chain.MetaData()->AddString("path", folder.c_str());
	chain.AddFilter(BELLWETHER_FILTER, BMessage());
	BMailChainRunner runner(&chain);
	FilterChain filters(&chain, &runner);
	if (filters.Load() != 1) {
		state.SkipWithError("the filter add-on did not load");
		return;
	}
	MailProcessor processor(&chain, &filters);
	int i = 0;
	for (auto _ : state) {
		processor.Process(root + "/new/" + std::to_string(i % kMessages));
		i++;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ThroughTheChain)->Iterations(kMessages)->Unit(benchmark::kMicrosecond);

void ParseHeaders(benchmark::State& state)
{
	const std::string mail = Mail(1);
	for (auto _ : state) {
		BMessage headers;
		ParseMailHeaders(mail.data(), mail.size(), &headers);
		benchmark::DoNotOptimize(headers);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ParseHeaders)->Unit(benchmark::kMicrosecond);

void FileName(benchmark::State& state)
{
	BMessage headers;
	ParseMailHeaders(Mail(1).data(), Mail(1).size(), &headers);
	for (auto _ : state)
		benchmark::DoNotOptimize(MailFileName(&headers));
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FileName)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
	// The filter's header dumps go to standard output; the results to
	// standard error.
	benchmark::Initialize(&argc, argv);
	// A runtime directory of its own: no server of the user's hears it.
	std::string runtime = Workspace() + "/run";
	create_directory(runtime.c_str(), 0700);
	setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
	benchmark::ConsoleReporter reporter;
	reporter.SetOutputStream(&std::cerr);
	reporter.SetErrorStream(&std::cerr);
	if (!freopen("/dev/null", "w", stdout))
		return 1;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	return 0;
}
