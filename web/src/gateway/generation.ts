// Which account the gateway is used for: the signed-in username and the gateway
// origin, plus a counter that every sign-in and sign-out moves on. Work started for
// one generation (requests, chat calls, their outcomes) must not touch the account
// state of the next.

export interface AccountIdentity {
  readonly username: string | null;
  readonly origin: string | null;
}

export interface Generation extends AccountIdentity {
  readonly counter: number;
}

export interface AccountGenerations {
  current(): Generation;
  /** Whether `generation` is still the current one. */
  owns(generation: Generation): boolean;
  /** Called on every sign-in and sign-out. */
  advance(): void;
}

export function createAccountGenerations(identity: () => AccountIdentity): AccountGenerations {
  let counter = 0;
  const current = (): Generation => ({ ...identity(), counter });
  return {
    current,
    owns: (generation) => sameGeneration(generation, current()),
    advance: () => {
      counter += 1;
    },
  };
}

export function sameGeneration(a: Generation, b: Generation): boolean {
  return a.counter === b.counter && a.username === b.username && a.origin === b.origin;
}
