import { AsrError } from '../../asrError';
import type { ElevenLabsErrorType } from './elevenlabsMessage';

// What each ElevenLabs error message means for the session: whether trying again
// can help, and whose problem it is.

export function elevenLabsError(type: ElevenLabsErrorType): AsrError {
  const detail = `elevenlabs ${type}`;
  switch (type) {
    case 'auth_error':
    case 'unaccepted_terms':
      return new AsrError('auth', { detail });
    case 'quota_exceeded':
      return new AsrError('quota', { detail });
    case 'rate_limited':
    case 'commit_throttled':
    case 'queue_overflow':
    case 'resource_exhausted':
      return new AsrError('quota', { detail, retryable: true });
    case 'session_time_limit_exceeded':
    case 'insufficient_audio_activity':
      return new AsrError('network', { detail, retryable: true });
    case 'input_error':
    case 'invalid_request':
    case 'chunk_size_exceeded':
      return new AsrError('protocol', { detail });
    case 'transcriber_error':
    case 'error':
      return new AsrError('unknown', { detail, retryable: true });
  }
}
