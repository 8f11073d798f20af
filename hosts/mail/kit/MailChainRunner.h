// BMailChainRunner: what runs one chain's filters; filters ask it for the
// chain they belong to (and through it for the chain's meta data). The
// mail daemon owns the runner and the chain, which outlive the filters.
//
// Threads: the daemon's thread for the chain.
#pragma once

class BMailChain;

class BMailChainRunner {
public:
	explicit BMailChainRunner(BMailChain* chain) : fChain(chain) {}
	virtual ~BMailChainRunner() = default;

	BMailChain* Chain() const { return fChain; }

private:
	BMailChain* fChain;
};
