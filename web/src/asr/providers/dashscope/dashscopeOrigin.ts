import { AsrError } from '../../asrError';

// DashScope answers on its default host, or on a workspace's own host in the
// Beijing region. The workspace is part of the stored credential: an id
// ("ws-" plus 4 to 64 lower-case letters or digits) or the workspace's full host.
// A full host must stay within the provider's domain, so the credential cannot
// send the key anywhere else.

const DASHSCOPE_ORIGIN = 'wss://dashscope.aliyuncs.com';
const WORKSPACE_ID = /^ws-[a-z0-9]{4,64}$/;
const WORKSPACE_HOST = /^(?:(?:wss|https):\/\/)?((?:[a-z0-9-]+\.)+aliyuncs\.com)\/?$/;

export type OriginChoice = { readonly ok: true; readonly origin: string } | { readonly ok: false; readonly error: AsrError };

export function dashscopeOrigin(workspace: string | undefined): OriginChoice {
  if (workspace === undefined) return { ok: true, origin: DASHSCOPE_ORIGIN };
  const text = workspace.toLowerCase();
  if (WORKSPACE_ID.test(text)) return { ok: true, origin: `wss://${text}.cn-beijing.maas.aliyuncs.com` };
  const host = WORKSPACE_HOST.exec(text)?.[1];
  return host === undefined ? { ok: false, error: new AsrError('auth', { detail: 'credential workspace' }) } : { ok: true, origin: `wss://${host}` };
}
