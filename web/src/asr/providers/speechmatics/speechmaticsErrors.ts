import { AsrError, networkError } from '../../asrError';

// What Speechmatics' error types and close codes mean for the session.

const BY_TYPE: Readonly<Record<string, () => AsrError>> = {
  not_authorised: () => new AsrError('auth', { detail: 'speechmatics not_authorised' }),
  not_allowed: () => new AsrError('auth', { detail: 'speechmatics not_allowed' }),
  insufficient_funds: () => new AsrError('quota', { detail: 'speechmatics insufficient_funds' }),
  quota_exceeded: () => new AsrError('quota', { detail: 'speechmatics quota_exceeded', retryable: true }),
  invalid_message: () => new AsrError('protocol', { detail: 'speechmatics invalid_message' }),
  invalid_model: () => new AsrError('protocol', { detail: 'speechmatics invalid_model' }),
  invalid_config: () => new AsrError('protocol', { detail: 'speechmatics invalid_config' }),
  invalid_audio_type: () => new AsrError('protocol', { detail: 'speechmatics invalid_audio_type' }),
  protocol_error: () => new AsrError('protocol', { detail: 'speechmatics protocol_error' }),
};

/** An "Error" message's type; the service's reason text is never quoted. */
export function speechmaticsError(type: string): AsrError {
  return Object.hasOwn(BY_TYPE, type) ? BY_TYPE[type]!() : networkError('speechmatics error');
}

export function speechmaticsCloseError(code: number): AsrError | null {
  const detail = `speechmatics close ${code}`;
  switch (code) {
    case 4001:
    case 4003:
      return new AsrError('auth', { detail });
    case 4005:
      return new AsrError('quota', { detail, retryable: true });
    default:
      return null;
  }
}
