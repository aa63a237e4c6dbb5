import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  // The host serves the page at its root; absolute asset paths keep working for
  // "/?window=floating" as well.
  base: '/',
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
    target: 'es2022',
    rollupOptions: {
      // The other pages are for end-to-end tests of recognition and live sessions only.
      input: { main: 'index.html', asrProbe: 'asr-probe.html', liveProbe: 'live-probe.html' },
    },
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    restoreMocks: true,
  },
});
